# The desktop integration of an installed copy (tests/e2e/install-check).
add_test(NAME install.desktop_integration
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/install-check" "${CMAKE_BINARY_DIR}")
set_tests_properties(install.desktop_integration PROPERTIES LABELS e2e TIMEOUT 180)
