#pragma once
// LUMIVANE_LEAK_CHECK_AT_EXIT is defined in builds whose process ends with the leak checker's
// check (the address sanitizer's builds, gcc's and clang's alike), and only there.
#if defined(__SANITIZE_ADDRESS__)
#define LUMIVANE_LEAK_CHECK_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVANE_LEAK_CHECK_AT_EXIT 1
#endif
#endif
