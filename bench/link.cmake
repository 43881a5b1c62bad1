# Wire protocol: receiving and draining a realistic packet stream against a plain memcpy.
add_executable(bench_monitor_drain ${CMAKE_CURRENT_LIST_DIR}/link/KGMonitorDrainBench.cpp)
target_link_libraries(bench_monitor_drain PRIVATE lumivane_options lumivane_link benchmark::benchmark)

# Secure link: a 1 GB stream of 4 MB packets sealed over a loopback connection, beside a plain
# socket pair and raw libsodium sealing.
add_executable(bench_secure_link ${CMAKE_CURRENT_LIST_DIR}/link/SecureLinkBench.cpp)
target_link_libraries(bench_secure_link PRIVATE lumivane_options lumivane_link lumivane_platform_sim
    benchmark::benchmark)
