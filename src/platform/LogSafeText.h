#pragma once
/*
 * The log's rule for outside text, for the C secure library, which names peers on standard error:
 * invalid UTF-8 becomes U+FFFD, C0 controls and DEL become "\xNN", C1 controls, direction
 * controls and line or paragraph separators become "\uNNNN", line ends a visible mark. The same
 * rule as logSafeField (UnifiedLog.h), so a name reads alike on the terminal and in the log file.
 */
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes `length` bytes of `text` made safe into `out`, NUL-terminated, cut at a character
 * boundary when `capacity` is short. Four bytes for each byte of a text of up to 256 bytes always
 * fit. */
void lumivane_log_safe_text(const char* text, size_t length, char* out, size_t capacity);

#ifdef __cplusplus
} /* extern "C" */
#endif
