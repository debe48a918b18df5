# The Debian package (scripts/package): CPack's DEB generator. Its
# dependencies are computed by dpkg-shlibdeps from what the program links;
# the plugins Qt loads at run time only are recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME overlay)
set(CPACK_PACKAGE_VENDOR "overlay")
set(CPACK_PACKAGE_CONTACT "overlay maintainers <overlay@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen display for unattended screens")
set(CPACK_PACKAGE_DESCRIPTION
  "One borderless window shows a composition read from guidef.xml: lines, frames, pictures,
a clock, a web page, a text box, a media playlist with its player and toolbars. Operators
drive it by toolbar buttons, hotkeys and an IRC bot. Runs as a systemd user service with a
watchdog.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Plugins Qt loads at run time: sound formats and decoders, picture formats,
# the font that stands in for Verdana, and the X video sinks that draw video.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gstreamer1.0-plugins-good, gstreamer1.0-libav, gstreamer1.0-x, libqt6svg6, qt6-image-formats-plugins, fonts-dejavu-core")
include(CPack)
