# Receiver discovery: listing a crowded network's adverts over the scripted browser, and the
# ordered insertion on its own.
add_executable(bench_discovery ${CMAKE_CURRENT_LIST_DIR}/service/DiscoveryBench.cpp)
target_link_libraries(bench_discovery PRIVATE lumivane_options lumivane_service lumivane_platform_sim
    benchmark::benchmark)
# The built program's start, timed to its first answer on a private session bus, with 1 and with
# 256 stored sessions (needs dbus-daemon; runs the lumivane-sender program built beside it).
add_executable(bench_start_with_sessions ${CMAKE_CURRENT_LIST_DIR}/service/StartWithSessionsBench.cpp)
target_link_libraries(bench_start_with_sessions PRIVATE lumivane_options lumivane_service Qt6::DBus)
add_dependencies(bench_start_with_sessions lumivane-sender)
