/* CPace over ristretto255 with SHA-512: generator, scalar, share and the
 * intermediate session key, with length-prefixed hash inputs. */
#include "secure/qel_internal.h"
#include "secure/qel_secure.h"

#include <string.h>

static const char k_dsi[] = "CPaceRistretto255";
static const char k_dsi_isk[] = "CPaceRistretto255_ISK";

enum { SHA512_BLOCK = 128 };

static size_t leb128(size_t value, uint8_t out[10]) {
    size_t n = 0;
    do {
        uint8_t byte = value & 0x7f;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        out[n++] = byte;
    } while (value != 0);
    return n;
}

void qel_sha512_lv(crypto_hash_sha512_state* st, const uint8_t* data, size_t len) {
    uint8_t prefix[10];
    size_t n = leb128(len, prefix);
    crypto_hash_sha512_update(st, prefix, n);
    if (len > 0) crypto_hash_sha512_update(st, data, len);
}

int qel_cpace_generator(const uint8_t* prs, size_t prs_len, const uint8_t* ci, size_t ci_len,
                        const uint8_t* sid, size_t sid_len, uint8_t g_out[32]) {
    static const uint8_t zeros[SHA512_BLOCK];
    uint8_t prefix[10];
    const size_t dsi_len = sizeof k_dsi - 1;
    /* Pad so that the password ends the first hash block, as the CPace construction requires. */
    size_t used = 1 + (leb128(dsi_len, prefix) + dsi_len) + (leb128(prs_len, prefix) + prs_len);
    size_t zpad = used < SHA512_BLOCK ? SHA512_BLOCK - used : 0;

    crypto_hash_sha512_state st;
    uint8_t hash[crypto_hash_sha512_BYTES];
    crypto_hash_sha512_init(&st);
    qel_sha512_lv(&st, (const uint8_t*)k_dsi, dsi_len);
    qel_sha512_lv(&st, prs, prs_len);
    qel_sha512_lv(&st, zeros, zpad);
    qel_sha512_lv(&st, ci, ci_len);
    qel_sha512_lv(&st, sid, sid_len);
    crypto_hash_sha512_final(&st, hash);
    crypto_core_ristretto255_from_hash(g_out, hash);
    sodium_memzero(hash, sizeof hash);
    sodium_memzero(&st, sizeof st);
    return 0;
}

void qel_cpace_sample_scalar(uint8_t y_out[32]) {
    randombytes_buf(y_out, 32);
    y_out[31] &= 0x0f;
}

int qel_cpace_share(const uint8_t g[32], const uint8_t y[32], uint8_t share_out[32]) {
    if (crypto_scalarmult_ristretto255(share_out, y, g) != 0) return -1;
    return 0;
}

int qel_cpace_isk(const uint8_t y[32], const uint8_t* sid, size_t sid_len, const uint8_t ya[32],
                  const uint8_t* ada, size_t ada_len, const uint8_t yb[32], const uint8_t* adb,
                  size_t adb_len, int initiator, uint8_t isk_out[64]) {
    uint8_t k[32];
    /* Refuses the identity element and non-canonical encodings of the other share. */
    if (crypto_scalarmult_ristretto255(k, y, initiator ? yb : ya) != 0) {
        sodium_memzero(k, sizeof k);
        return -1;
    }
    crypto_hash_sha512_state st;
    crypto_hash_sha512_init(&st);
    qel_sha512_lv(&st, (const uint8_t*)k_dsi_isk, sizeof k_dsi_isk - 1);
    qel_sha512_lv(&st, sid, sid_len);
    qel_sha512_lv(&st, k, sizeof k);
    qel_sha512_lv(&st, ya, 32);
    qel_sha512_lv(&st, ada, ada_len);
    qel_sha512_lv(&st, yb, 32);
    qel_sha512_lv(&st, adb, adb_len);
    crypto_hash_sha512_final(&st, isk_out);
    sodium_memzero(k, sizeof k);
    sodium_memzero(&st, sizeof st);
    return 0;
}
