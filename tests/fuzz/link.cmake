# Wire protocol: the packet framing and every payload record, fed arbitrary bytes.
lumivane_fuzzer(NAME fuzz_monitor_drain
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/link/MonitorDrainFuzzer.cpp
    LIBS lumivane_link)
lumivane_fuzzer(NAME fuzz_monitor_records
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/link/MonitorRecordsFuzzer.cpp
    LIBS lumivane_link)
