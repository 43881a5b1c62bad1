# Cable test: its Gbit/s over a loopback link to the test receiver beside a plain socket's
# throughput and raw sealing, in the same run.
add_executable(bench_cable_test ${CMAKE_CURRENT_LIST_DIR}/session/CableTestBench.cpp
    ${CMAKE_SOURCE_DIR}/tests/session/SecuredReceiverLink.cpp)
target_include_directories(bench_cable_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/session)
target_link_libraries(bench_cable_test PRIVATE lumivane_options lumivane_session lumivane_test_receiver
    lumivane_platform_sim PkgConfig::SODIUM)

# What one large record (clipboard text, display profile) costs the sender's peak memory.
add_executable(bench_record_memory ${CMAKE_CURRENT_LIST_DIR}/session/RecordMemoryBench.cpp)
target_link_libraries(bench_record_memory PRIVATE lumivane_options lumivane_session lumivane_test_receiver
    lumivane_platform_sim)
