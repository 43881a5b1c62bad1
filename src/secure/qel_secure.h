/* Pairing and secure-session library: device identity, CPace pairing, Noise KK
 * handshake and sealed records. Plain C over libsodium; every record is owned by
 * the caller, results are 0 for success and -1 for failure unless noted. */
#ifndef QEL_SECURE_H
#define QEL_SECURE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Device identity ---------------------------------------------------- */

#define QEL_SEC_KEY_LEN 32
#define QEL_SEC_ID_LEN 16
#define QEL_SEC_ID_HEX_LEN 33
#define QEL_SEC_NAME_MAX 64

typedef struct qel_sec_identity {
    uint8_t priv[32];
    uint8_t pub[32];
    uint8_t id[16];
    char name[65];
} qel_sec_identity;

/* The peer store the session consults. find: 0 found, 1 unknown, -1 failure;
 * name_out may be NULL, otherwise it receives 65 bytes. save: 0 stored, -1 failure. */
typedef struct qel_sec_store {
    int32_t (*find)(void* ud, const uint8_t id[16], uint8_t pub_out[32], char* name_out);
    int32_t (*save)(void* ud, const uint8_t id[16], const uint8_t pub[32], const char* name);
    void* ud;
} qel_sec_store;

int qel_sec_global_init(void);
void qel_sec_id_from_public(const uint8_t pub[32], uint8_t id_out[16]);
void qel_sec_id_hex(const uint8_t id[16], char hex_out[33]);
int qel_sec_identity_from_private(qel_sec_identity* identity, const uint8_t priv[32], const char* name);
int qel_sec_identity_generate(qel_sec_identity* identity, const char* name);

#ifdef __cplusplus
}
#endif

#endif
