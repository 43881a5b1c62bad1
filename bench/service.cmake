# Receiver discovery: listing a crowded network's adverts over the scripted browser, and the
# ordered insertion on its own.
add_executable(bench_discovery ${CMAKE_CURRENT_LIST_DIR}/service/DiscoveryBench.cpp)
target_link_libraries(bench_discovery PRIVATE lumivane_options lumivane_service lumivane_platform_sim
    benchmark::benchmark)
