"""A desktop's portal backend for the tests: the access dialog and the file chooser answer
at once with what the test asked for, as if a user had clicked.

Parameters (JSON):
  access: the access dialog's response (0 granted, 1 cancelled, 2 refused); default 0
  uris: the files the file chooser answers with; none answers "cancelled"
"""

import dbus

BUS_NAME = 'org.freedesktop.impl.portal.desktop.zarvelmock'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.impl.portal.Access'
SYSTEM_BUS = False

FILE_CHOOSER_IFACE = 'org.freedesktop.impl.portal.FileChooser'


def load(mock, parameters):
    access = int(parameters.get('access', 0))
    uris = list(parameters.get('uris', []))
    mock.AddMethods(MAIN_IFACE, [
        ('AccessDialog', 'osssssa{sv}', 'ua{sv}',
         f'ret = (dbus.UInt32({access}), dbus.Dictionary({{}}, signature="sv"))'),
    ])
    if uris:
        answer = (f'ret = (dbus.UInt32(0), dbus.Dictionary({{"uris": dbus.Array({uris!r}, signature="s")}},'
                  ' signature="sv"))')
    else:
        answer = 'ret = (dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))'
    mock.AddMethods(FILE_CHOOSER_IFACE, [
        ('OpenFile', 'osssa{sv}', 'ua{sv}', answer),
    ])
