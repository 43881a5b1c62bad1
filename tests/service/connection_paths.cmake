# Connection candidates, the path preference, the throughput probe and the choice of a path.
lumivane_test(NAME connection_path_tests LABEL service
    SOURCES KGConnectionPathTest.cpp
    LIBS lumivane_service)

lumivane_test(NAME connection_probe_tests LABEL service
    SOURCES ConnectionProbeTest.cpp
    LIBS lumivane_service lumivane_test_receiver QCoro6::Core)
