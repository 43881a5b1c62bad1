# Every external library the project uses, found once. scripts/setup installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core DBus)
# The clipboard stand-in reaches the desktop through QtGui.
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui)
# The program's windows, and its single-instance socket.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Network)
# The windows' one-colour symbols; ICU for the digits of any script in the pairing-code field.
find_package(Qt6 6.4 REQUIRED COMPONENTS Svg)
find_package(ICU REQUIRED COMPONENTS uc)
# The platform stand-ins' Linux backends: video and sound, X11, sound server, DNS-SD.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
pkg_check_modules(SWRESAMPLE REQUIRED IMPORTED_TARGET libswresample)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET
    xcb xcb-shm xcb-xfixes xcb-xtest xcb-randr xcb-xinput xcb-damage xcb-keysyms xcb-xkb)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse libpulse-simple)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
# GNOME Wayland capture: the compositor's screen casts arrive as PipeWire streams.
pkg_check_modules(PIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
find_package(QCoro6 REQUIRED COMPONENTS Core)
if(NOT LUMIVANE_FUZZ)
    if(LUMIVANE_TESTS)
        find_package(GTest REQUIRED)
        find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
        # Qt's QFINDTESTDATA folders would put the checkout's path on every test compile's command
        # line (a fresh clone would miss the compiler cache); nothing here uses them.
        get_target_property(_qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
        list(FILTER _qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(SOURCE|BUILD)DIR=")
        set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_definitions}")
    endif()
    if(LUMIVANE_BENCH)
        find_package(benchmark REQUIRED)
    endif()
endif()
