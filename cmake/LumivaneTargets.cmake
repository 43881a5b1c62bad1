# lumivane_layer(NAME <target> [C] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One library per layer, static unless LUMIVANE_SHARED_LAYERS; its folder is its include root
# (#include "link/KGMonitorProtocol.h").
function(lumivane_layer)
    cmake_parse_arguments(L "C" "NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    if(LUMIVANE_SHARED_LAYERS)
        add_library(${L_NAME} SHARED ${L_SOURCES})
        # No <target>_EXPORTS definition: the layer compiles exactly as the static one does, so
        # both configurations share the compiler cache.
        set_target_properties(${L_NAME} PROPERTIES DEFINE_SYMBOL "" INSTALL_RPATH "$ORIGIN")
        install(TARGETS ${L_NAME} LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
    else()
        add_library(${L_NAME} STATIC ${L_SOURCES})
    endif()
    target_include_directories(${L_NAME} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${L_NAME} PUBLIC ${L_PUBLIC_LIBS} PRIVATE lumivane_options ${L_PRIVATE_LIBS})
endfunction()

# lumivane_test(NAME <exe> LABEL <folder> SOURCES ... [LIBS ...] [GUI | DESKTOP | GROWABLE_DESKTOP]
#               [SERIAL] [NO_PCH])
# A GoogleTest binary whose cases are discovered one by one, so ctest runs them in parallel,
# each in its own process and (see tests/testing/TestMain.cpp) its own network namespace.
# SERIAL cases run alone: they stream in real time and must not be starved of CPU.
# NO_PCH: for binaries whose libraries bring a definition the shared precompiled header
# (tests/CMakeLists.txt) was not built with, such as -D_REENTRANT: the compiler cannot use it.
# GUI: window tests, with the one window-test main (tests/testing/GuiTestMain.cpp: a QApplication
# on the offscreen platform, drawn the same on every machine) and the window-test kit. DESKTOP: the
# same on a private Xvfb desktop with a window manager; GROWABLE_DESKTOP: on a private Xvfb whose
# screen grows by RandR monitors (the binary compiles tests/platform/GrowableDesktop.cpp).
function(lumivane_test)
    cmake_parse_arguments(T "SERIAL;NO_PCH;GUI;DESKTOP;GROWABLE_DESKTOP" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
    set(serial)
    if(T_SERIAL)
        set(serial RUN_SERIAL TRUE)
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    # Each test file keeps its small helpers in an anonymous namespace; one unity object per
    # binary would make those clash. The precompiled header below is what keeps tests cheap.
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(${T_NAME} PRIVATE lumivane_options lumivane_testing ${T_LIBS})
    if(T_GUI OR T_DESKTOP OR T_GROWABLE_DESKTOP)
        target_sources(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests/testing/GuiTestMain.cpp")
        target_link_libraries(${T_NAME} PRIVATE lumivane_gui_testing)
    endif()
    if(T_DESKTOP)
        target_compile_definitions(${T_NAME} PRIVATE LUMIVANE_TEST_ON_DESKTOP)
        target_link_libraries(${T_NAME} PRIVATE PkgConfig::XCB)
    endif()
    if(T_GROWABLE_DESKTOP)
        target_compile_definitions(${T_NAME} PRIVATE LUMIVANE_TEST_ON_GROWABLE_DESKTOP)
        target_include_directories(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests/platform")
    endif()
    if(NOT T_NO_PCH)
        target_precompile_headers(${T_NAME} REUSE_FROM lumivane_test_pch)
        # A header that does not fit costs time, not the build.
        target_compile_options(${T_NAME} PRIVATE -Wno-error=invalid-pch)
    endif()
    # Cases are listed when ctest starts, not after each link: a build then never runs the
    # (sanitized, slow to start) binaries it has just made.
    gtest_discover_tests(${T_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${T_LABEL} TIMEOUT 300 ${serial})
    # tests_<label> builds every test binary of one folder (the tsan preset builds only some).
    set_property(GLOBAL APPEND PROPERTY LUMIVANE_TESTS_OF_${T_LABEL} ${T_NAME})
endfunction()

# lumivane_fuzzer(NAME <exe> SOURCES ... [LIBS ...]): a libFuzzer target (fuzz preset only).
function(lumivane_fuzzer)
    cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${F_NAME} PRIVATE lumivane_options ${F_LIBS})
    set_property(GLOBAL APPEND PROPERTY LUMIVANE_FUZZERS ${F_NAME})
endfunction()

# lumivane_data(NAME <target> FOLDER <name> FILES ...): data files the programs read from
# share/lumivane/<name>. They are installed there and also copied into the build tree's own
# share/lumivane/<name>, so a program built into ${CMAKE_BINARY_DIR}/bin finds them through its
# ../share the same way an installed one does.
function(lumivane_data)
    cmake_parse_arguments(D "" "NAME;FOLDER" "FILES" ${ARGN})
    set(staged_files)
    foreach(file ${D_FILES})
        get_filename_component(name "${file}" NAME)
        set(staged "${CMAKE_BINARY_DIR}/share/lumivane/${D_FOLDER}/${name}")
        add_custom_command(OUTPUT "${staged}"
            COMMAND ${CMAKE_COMMAND} -E copy_if_different "${file}" "${staged}"
            DEPENDS "${file}" VERBATIM)
        list(APPEND staged_files "${staged}")
    endforeach()
    add_custom_target(${D_NAME} ALL DEPENDS ${staged_files})
    install(FILES ${D_FILES} DESTINATION "${CMAKE_INSTALL_DATADIR}/lumivane/${D_FOLDER}")
endfunction()
