# Run at install time (install(SCRIPT)): writes the session bus's activation file for the program's
# bus name, so a desktop action's call starts the program when none runs. The bus needs an
# absolute Exec, known only now: `cmake --install --prefix ~/.local` gets its own bin, the package
# /usr/bin. Set before it runs: LUMIVANE_DBUS_TEMPLATE, LUMIVANE_DBUS_STAGING (a build-tree
# folder), LUMIVANE_INSTALL_BINDIR and LUMIVANE_INSTALL_DATADIR (as GNUInstallDirs gives them).
foreach(dir BINDIR DATADIR)
    set(absolute_${dir} "${LUMIVANE_INSTALL_${dir}}")
    if(NOT IS_ABSOLUTE "${absolute_${dir}}")
        set(absolute_${dir} "${CMAKE_INSTALL_PREFIX}/${absolute_${dir}}")
    endif()
endforeach()
set(LUMIVANE_INSTALLED_PROGRAM "${absolute_BINDIR}/lumivane-sender")
configure_file("${LUMIVANE_DBUS_TEMPLATE}" "${LUMIVANE_DBUS_STAGING}/io.lumivane.Sender.service" @ONLY)
file(INSTALL DESTINATION "${absolute_DATADIR}/dbus-1/services" TYPE FILE
    FILES "${LUMIVANE_DBUS_STAGING}/io.lumivane.Sender.service")
