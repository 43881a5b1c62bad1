/* Pairing keystore: this device's long-term identity and one record per paired peer, kept as
 * generic-password items of one Keychain service, and offered to the secure session as a peer
 * store. No lock and no allocation: every record is the caller's. */
#ifndef QEL_KEYSTORE_H
#define QEL_KEYSTORE_H

#include <stddef.h>
#include <stdint.h>

#include "secure/qel_secure.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEL_KEYSTORE_MAX_LISTED 64

typedef struct qel_keystore {
    char service[128];
    int32_t max_peers; /* 0 or less: no limit, no eviction */
    int32_t last_status;
    int32_t last_delete_status;
} qel_keystore;

typedef struct qel_keystore_peer {
    uint8_t id[16];
    uint8_t pub[32];
    char name[65];
    int64_t paired_at; /* seconds since 1970 */
} qel_keystore_peer;

void qel_keystore_init(qel_keystore* ks, const char* service, int32_t max_peers);
/* Reads this device's identity, or makes and stores a new one. 0 or -1. */
int qel_keystore_load_identity(qel_keystore* ks, const char* name, qel_sec_identity* identity);
/* 0 found, 1 unknown peer, -1 Keychain failure. name_out may be NULL, else it gets 65 bytes. */
int32_t qel_keystore_find_peer(qel_keystore* ks, const uint8_t id[16], uint8_t pub_out[32], char* name_out);
/* Newest first; the number written (at most cap), or -1. */
int qel_keystore_list_peers(qel_keystore* ks, qel_keystore_peer* out, int cap);
int32_t qel_keystore_save_peer(qel_keystore* ks, const uint8_t id[16], const uint8_t pub[32],
                               const char* name);
/* Forgetting a peer that is not stored succeeds. */
int qel_keystore_forget_peer(qel_keystore* ks, const uint8_t id[16]);
int qel_keystore_forget_all_peers(qel_keystore* ks);
int qel_keystore_delete_everything(qel_keystore* ks);
void qel_keystore_as_store(qel_keystore* ks, qel_sec_store* store);

#ifdef __cplusplus
}
#endif

#endif
