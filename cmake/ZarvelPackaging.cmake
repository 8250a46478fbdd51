# The Debian package of the shell: `cpack -G DEB` in a build folder (scripts/package-deb.sh
# configures one for /usr and runs it). It holds what every install rule installs, the
# embeddable library's too once it is built; its Depends are computed from the libraries
# the programs link (dpkg-shlibdeps), plus the programs zarvel runs rather than links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zarvel developers <zarvel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Runs web apps as native Linux apps with device access")
set(CPACK_PACKAGE_DESCRIPTION "Zarvel runs a web app bundle in a GTK 4 window filled by one WebKitGTK web view, \
and gives the page's scripts the device through a bridge: files and transfers, contacts, camera and capture, \
audio, location and compass, accelerometer, battery, network, dialogs and vibration. It also builds packages \
of such apps (zarvel bundle).")
# zarvel_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs it starts: Xvfb and xauth for --headless, dbus-run-session for a private bus,
# update-desktop-database for `zarvel install`, dpkg-deb for `zarvel bundle --deb`; and the
# GStreamer elements the camera and sound use, which are plugins, not links.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xvfb, xauth, dbus, desktop-file-utils, gstreamer1.0-plugins-base, \
gstreamer1.0-plugins-good, gstreamer1.0-pipewire, gstreamer1.0-pulseaudio")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "geoclue-2.0, iio-sensor-proxy, upower, feedbackd")
# Installed programs and libraries carry no debugging data.
set(CPACK_STRIP_FILES ON)
# The package's files are those of the install rules; the build's own folders stay out.
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
include(CPack)
