# The Debian package: what `cmake --install` installs (the program, its language files, add-on
# manifests, licence texts, the desktop entry and icons), under /usr. Its dependencies are worked
# out by dpkg-shlibdeps from the libraries the program links; the programs it starts are added.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "lumivane-sender")
set(CPACK_PACKAGE_VENDOR "Lumivane")
set(CPACK_PACKAGE_VERSION "${LUMIVANE_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Use another computer as a display")
set(CPACK_PACKAGE_DESCRIPTION "Lumivane turns a second computer running Lumivane Receiver into an external display for this one: a virtual display that follows the receiver's panel, streamed with this computer's sound over one encrypted connection.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Lumivane <support@lumivane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs it runs rather than links: Xvfb for virtual displays where the X server cannot grow;
# Avahi's daemon finds receivers, xdg-utils opens links and pages. Qt loads its Wayland platform
# plugin at run time: without it the windows fall back to XWayland on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xvfb")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "avahi-daemon, xdg-utils, qt6-wayland")
set(CPACK_STRIP_FILES ON)
include(CPack)
