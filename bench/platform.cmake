# Throughput of NetConnection over loopback beside a plain socket pair.
add_executable(bench_net_connection ${CMAKE_CURRENT_LIST_DIR}/platform/NetConnectionBench.cpp)
target_link_libraries(bench_net_connection PRIVATE lumivane_options lumivane_platform benchmark::benchmark)
