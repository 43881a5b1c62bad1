lumivane_fuzzer(NAME fuzz_keystore_records
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/keystore/KeystoreRecordsFuzzer.cpp
    LIBS lumivane_secure lumivane_platform_sim)
