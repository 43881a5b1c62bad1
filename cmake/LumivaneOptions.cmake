# Compiler settings shared by every target of the project.
add_library(lumivane_options INTERFACE)
target_compile_options(lumivane_options INTERFACE
    -Wall -Wextra $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wno-missing-field-initializers
    $<$<BOOL:${LUMIVANE_WERROR}>:-Werror>
    # A unity build includes each source into one file, so GCC takes the types of a source's
    # anonymous namespace (and the coroutine frames that hold them) for a header's: the warning
    # is meant for headers and stays on in every other build.
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>,$<BOOL:${CMAKE_UNITY_BUILD}>>:-Wno-subobject-linkage>)

if(LUMIVANE_SANITIZE OR LUMIVANE_FUZZ)
    set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${_san})
    add_link_options(${_san})
endif()
if(LUMIVANE_TSAN)
    if(LUMIVANE_SANITIZE OR LUMIVANE_FUZZ)
        message(FATAL_ERROR "LUMIVANE_TSAN cannot be combined with the address sanitizer")
    endif()
    set(_tsan -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${_tsan})
    add_link_options(${_tsan})
endif()
if(LUMIVANE_FUZZ)
    # Libraries are instrumented for coverage; each fuzz target adds the fuzzer main itself.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The test binaries are many and large: lld links them several times faster than the default linker.
find_program(LUMIVANE_LLD ld.lld)
if(LUMIVANE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Every compile goes through the project's compiler cache when ccache is installed
# (scripts/ccache holds its settings).
option(LUMIVANE_CCACHE "Compile through ccache when it is installed" ON)
find_program(LUMIVANE_CCACHE_PROGRAM ccache)
if(LUMIVANE_CCACHE AND LUMIVANE_CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/scripts/ccache")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/scripts/ccache")
endif()
