#!/usr/bin/python3
# Serves NMEA GGA and RMC sentences on a UNIX socket, once a second, for GeoClue's NMEA source:
#   nmea-server.py SOCKET POSITION-FILE
# POSITION-FILE holds "latitude longitude" in degrees; it is read again for every sentence, so a
# test moves the device by rewriting it.
import os
import socket
import sys
import threading
import time


def checksummed(body):
    check = 0
    for character in body:
        check ^= ord(character)
    return "$%s*%02X\r\n" % (body, check)


def degrees_minutes(value, width, positive, negative):
    hemisphere = positive if value >= 0 else negative
    value = abs(value)
    whole = int(value)
    return "%0*d%07.4f" % (width, whole, (value - whole) * 60), hemisphere


def sentences(position_file):
    with open(position_file) as f:
        latitude, longitude = (float(v) for v in f.read().split())
    lat, ns = degrees_minutes(latitude, 2, "N", "S")
    lon, ew = degrees_minutes(longitude, 3, "E", "W")
    now = time.gmtime()
    hms = time.strftime("%H%M%S", now)
    dmy = time.strftime("%d%m%y", now)
    gga = checksummed("GPGGA,%s.00,%s,%s,%s,%s,1,08,0.9,545.4,M,46.9,M,," % (hms, lat, ns, lon, ew))
    rmc = checksummed("GPRMC,%s.00,A,%s,%s,%s,%s,000.0,000.0,%s,,," % (hms, lat, ns, lon, ew, dmy))
    return (gga + rmc).encode()


def serve(connection, position_file):
    with connection:
        while True:
            try:
                connection.sendall(sentences(position_file))
            except OSError:
                return
            time.sleep(1)


def main():
    path, position_file = sys.argv[1], sys.argv[2]
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(4)
    while True:
        connection, _ = server.accept()
        threading.Thread(target=serve, args=(connection, position_file), daemon=True).start()


main()
