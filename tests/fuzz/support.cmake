# Files the sender reads back: its log file (for the support report) and the language files.
lumivane_fuzzer(NAME fuzz_log_file_lines SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/support/LogFileLinesFuzzer.cpp
    LIBS lumivane_support)
lumivane_fuzzer(NAME fuzz_language_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/support/LanguageFileFuzzer.cpp
    LIBS lumivane_support)
