/* Device identity: X25519 key pair, the identifier derived from the public key,
 * and the display name cut at a UTF-8 character boundary. */
#include "secure/qel_secure.h"

#include <sodium.h>
#include <string.h>

#include "secure/qel_internal.h"

static const char k_id_label[] = "Ostrovane id";

int qel_sec_global_init(void) {
    if (sodium_init() < 0) {
        fprintf(stderr, "[sec] libsodium could not be initialised\n");
        return -1;
    }
    return 0;
}

void qel_sec_id_from_public(const uint8_t pub[32], uint8_t id_out[16]) {
    crypto_hash_sha256_state st;
    uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_init(&st);
    crypto_hash_sha256_update(&st, (const unsigned char*)k_id_label, sizeof k_id_label - 1);
    crypto_hash_sha256_update(&st, pub, 32);
    crypto_hash_sha256_final(&st, digest);
    memcpy(id_out, digest, 16);
}

void qel_sec_id_hex(const uint8_t id[16], char hex_out[33]) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; i++) {
        hex_out[2 * i] = digits[id[i] >> 4];
        hex_out[2 * i + 1] = digits[id[i] & 0x0f];
    }
    hex_out[32] = '\0';
}

static int is_continuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

/* Never splits a multi-byte character: a longer name loses its whole last character. */
void qel_sec_copy_name(char out[65], const char* src, size_t len) {
    memset(out, 0, 65);
    if (src == NULL || len == 0) return;
    size_t n = len;
    if (len > QEL_SEC_NAME_MAX) {
        n = 0;
        for (size_t cut = QEL_SEC_NAME_MAX; cut >= 1; cut--) {
            if (!is_continuation((uint8_t)src[cut])) {
                n = cut;
                break;
            }
        }
    }
    for (size_t i = 0; i < n && src[i] != '\0'; i++)
        out[i] = src[i];
}

int qel_sec_identity_from_private(qel_sec_identity* identity, const uint8_t priv[32], const char* name) {
    if (identity == NULL || priv == NULL) return -1;
    memmove(identity->priv, priv, 32);
    if (crypto_scalarmult_base(identity->pub, identity->priv) != 0) {
        sodium_memzero(identity, sizeof *identity);
        fprintf(stderr, "[sec] identity: public key derivation failed\n");
        return -1;
    }
    qel_sec_id_from_public(identity->pub, identity->id);
    qel_sec_copy_name(identity->name, name, name ? strlen(name) : 0);
    return 0;
}

int qel_sec_identity_generate(qel_sec_identity* identity, const char* name) {
    uint8_t priv[32];
    randombytes_buf(priv, sizeof priv);
    int rc = qel_sec_identity_from_private(identity, priv, name);
    sodium_memzero(priv, sizeof priv);
    return rc;
}
