# Wire protocol: receiving and draining a realistic packet stream against a plain memcpy.
add_executable(bench_monitor_drain ${CMAKE_CURRENT_LIST_DIR}/link/KGMonitorDrainBench.cpp)
target_link_libraries(bench_monitor_drain PRIVATE lumivane_options lumivane_link benchmark::benchmark)
