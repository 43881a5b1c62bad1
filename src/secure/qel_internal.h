/* Helpers shared by the library's source files; not part of the public interface. */
#ifndef QEL_INTERNAL_H
#define QEL_INTERNAL_H

#include <sodium.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* Copies a display name into 65 bytes, at most 64 of them, without splitting a UTF-8 character. */
void qel_sec_copy_name(char out[65], const char* src, size_t len);

/* Feeds one string into a SHA-512 state preceded by its LEB128 length. */
void qel_sha512_lv(crypto_hash_sha512_state* st, const uint8_t* data, size_t len);

#endif
