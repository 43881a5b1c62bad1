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
#               [SERIAL] [NO_PCH] [SHARDS <n>] [OWN_PROCESS <case> ...] [THREADS])
# A GoogleTest binary that ctest runs as one test: GoogleTest's own runner takes its cases one after
# another in one process (a sanitized process is slow to start), each case with a fresh HOME
# (tests/testing/CaseIsolation.h); ctest runs the binaries in parallel, each in its own network
# namespace (tests/testing/TestMain.cpp). A failing case names itself in the test's output
# ([  FAILED  ] lines), and a process that dies names the case it was running.
# SHARDS <n>: a long binary runs as n ctest tests <exe>/<i> (GoogleTest's sharding), so it does not
# hold up the end of a parallel run. OWN_PROCESS: cases (GoogleTest filter patterns, such as
# Suite.*) that need a process of their own: each matching case is a ctest test <Suite>.<case> in a
# process of its own, and the binary's test leaves them out. Say why where they are listed.
# SERIAL binaries run alone: they stream in real time and must not be starved of CPU.
# THREADS: the thread-sanitizer build runs this binary too, though its folder is not one it takes
# whole: its tests carry the label `threads` besides their folder's, and tests_threads builds it.
# NO_PCH: for binaries whose libraries bring a definition the shared precompiled header
# (tests/CMakeLists.txt) was not built with, such as -D_REENTRANT: the compiler cannot use it.
# GUI: window tests, with the one window-test main (tests/testing/GuiTestMain.cpp: a QApplication
# on the offscreen platform, drawn the same on every machine) and the window-test kit. DESKTOP: the
# same on a private Xvfb desktop with a window manager; GROWABLE_DESKTOP: on a private Xvfb whose
# screen grows by RandR monitors (the binary compiles tests/platform/GrowableDesktop.cpp, which
# that main calls).
function(lumivane_test)
    cmake_parse_arguments(T "SERIAL;NO_PCH;GUI;DESKTOP;GROWABLE_DESKTOP;THREADS" "NAME;LABEL;SHARDS"
        "SOURCES;LIBS;OWN_PROCESS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    # In a unity build the test files of one binary share objects: their anonymous-namespace
    # helpers must have names of their own within the binary.
    target_link_libraries(${T_NAME} PRIVATE lumivane_options lumivane_testing ${T_LIBS})
    # The window-test main, compiled once for each kind (tests/CMakeLists.txt).
    if(T_DESKTOP)
        target_link_libraries(${T_NAME} PRIVATE lumivane_gui_main_desktop PkgConfig::XCB)
    elseif(T_GROWABLE_DESKTOP)
        target_link_libraries(${T_NAME} PRIVATE lumivane_gui_main_growable)
        target_include_directories(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests/platform")
    elseif(T_GUI)
        target_link_libraries(${T_NAME} PRIVATE lumivane_gui_main)
    endif()
    if(NOT T_NO_PCH)
        target_precompile_headers(${T_NAME} REUSE_FROM lumivane_test_pch)
        # A header that does not fit costs time, not the build.
        target_compile_options(${T_NAME} PRIVATE -Wno-error=invalid-pch)
    endif()
    set(serial)
    if(T_SERIAL)
        set(serial SERIAL)
    endif()
    set(threads)
    if(T_THREADS)
        set(threads ALSO_LABEL threads)
        set_property(GLOBAL APPEND PROPERTY LUMIVANE_TESTS_OF_threads ${T_NAME})
    endif()
    lumivane_add_gtest_runs(${T_NAME} LABEL ${T_LABEL} SHARDS ${T_SHARDS} OWN_PROCESS ${T_OWN_PROCESS} ${serial}
        ${threads})
    # tests_<label> builds every test binary of one folder (the tsan preset builds only some).
    set_property(GLOBAL APPEND PROPERTY LUMIVANE_TESTS_OF_${T_LABEL} ${T_NAME})
endfunction()

# lumivane_add_gtest_runs(<exe> LABEL <label> [ALSO_LABEL <label>] [SHARDS <n>] [OWN_PROCESS <case> ...]
# [SERIAL]): the ctest tests of one GoogleTest binary (see lumivane_test). Each writes GoogleTest's
# report to test-results/<test>.xml in the build folder.
function(lumivane_add_gtest_runs binary)
    cmake_parse_arguments(R "SERIAL" "LABEL;ALSO_LABEL;SHARDS" "OWN_PROCESS" ${ARGN})
    set(properties LABELS ${R_LABEL})
    if(R_SERIAL)
        list(APPEND properties RUN_SERIAL TRUE)
    endif()
    set(results "${CMAKE_BINARY_DIR}/test-results")
    set(rest)
    if(R_OWN_PROCESS)
        list(JOIN R_OWN_PROCESS ":" own)
        set(rest "--gtest_filter=-${own}")
    endif()
    if(NOT R_SHARDS)
        set(R_SHARDS 1)
    endif()
    foreach(index RANGE 1 ${R_SHARDS})
        if(R_SHARDS EQUAL 1)
            set(name ${binary})
            set(file ${binary})
        else()
            set(name ${binary}/${index})
            set(file ${binary}_${index})
        endif()
        add_test(NAME ${name} COMMAND ${binary} ${rest} --gtest_output=xml:${results}/${file}.xml)
        set_tests_properties(${name} PROPERTIES ${properties} TIMEOUT 1200)
        if(R_ALSO_LABEL)
            set_property(TEST ${name} APPEND PROPERTY LABELS ${R_ALSO_LABEL})
        endif()
        if(R_SHARDS GREATER 1)
            math(EXPR shard "${index} - 1")
            # The long binaries start first (ctest has no timings of its own on a fresh machine).
            set_tests_properties(${name} PROPERTIES COST 1000
                ENVIRONMENT "GTEST_TOTAL_SHARDS=${R_SHARDS};GTEST_SHARD_INDEX=${shard}")
        endif()
    endforeach()
    if(R_OWN_PROCESS)
        # Listed when ctest starts, not after each link: a build never runs the binaries it makes.
        gtest_discover_tests(${binary}
            TEST_FILTER "${own}"
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES ${properties} TIMEOUT 300)
        if(R_ALSO_LABEL)
            # The discovery's PROPERTIES cannot carry a list: the second label goes on once ctest
            # has listed the cases (<exe>_TESTS), from a file it reads after the discovery's.
            set(labels "${CMAKE_CURRENT_BINARY_DIR}/${binary}_labels.cmake")
            file(WRITE "${labels}" "foreach(test IN LISTS ${binary}_TESTS)\n"
                "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${R_LABEL};${R_ALSO_LABEL}\")\n"
                "endforeach()\n")
            set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels}")
        endif()
    endif()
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
