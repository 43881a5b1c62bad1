# Secure library: handshake costs and record throughput beside raw libsodium.
add_executable(bench_secure secure/SecureBench.cpp)
target_link_libraries(bench_secure PRIVATE lumivane_options lumivane_secure benchmark::benchmark)
