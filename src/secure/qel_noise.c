/* Noise_KK_25519_ChaChaPoly_SHA256 for exactly two handshake messages, and the
 * cipher-state operations the sealed records and identity sealing reuse. */
#include "secure/qel_internal.h"
#include "secure/qel_secure.h"

#include <string.h>

static const char k_protocol_name[] = "Noise_KK_25519_ChaChaPoly_SHA256";

static void nonce_of(uint64_t n, uint8_t nonce[12]) {
    memset(nonce, 0, 4);
    for (int i = 0; i < 8; i++)
        nonce[4 + i] = (uint8_t)(n >> (8 * i));
}

int qel_noise_encrypt(qel_noise_cs* cs, const uint8_t* ad, size_t ad_len, const uint8_t* plaintext,
                      size_t len, uint8_t* out) {
    if (cs == NULL || !cs->has_key || cs->n == UINT64_MAX) return -1;
    uint8_t nonce[12];
    nonce_of(cs->n, nonce);
    if (crypto_aead_chacha20poly1305_ietf_encrypt(out, NULL, plaintext, len, ad, ad_len, NULL, nonce,
                                                  cs->k) != 0)
        return -1;
    cs->n++;
    return 0;
}

int qel_noise_decrypt(qel_noise_cs* cs, const uint8_t* ad, size_t ad_len, const uint8_t* ciphertext,
                      size_t len, uint8_t* out) {
    if (cs == NULL || !cs->has_key || cs->n == UINT64_MAX || len < QEL_NOISE_TAG_LEN) return -1;
    uint8_t nonce[12];
    nonce_of(cs->n, nonce);
    if (crypto_aead_chacha20poly1305_ietf_decrypt(out, NULL, NULL, ciphertext, len, ad, ad_len, nonce,
                                                  cs->k) != 0)
        return -1;
    cs->n++;
    return 0;
}

static void noise_mix_hash(qel_noise_hs* hs, const uint8_t* data, size_t len) {
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    crypto_hash_sha256_update(&st, hs->h, sizeof hs->h);
    if (len > 0) crypto_hash_sha256_update(&st, data, len);
    crypto_hash_sha256_final(&st, hs->h);
}

static void hmac_sha256(const uint8_t key[32], const uint8_t* a, size_t a_len, const uint8_t* b, size_t b_len,
                        uint8_t out[32]) {
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, key, 32);
    if (a_len > 0) crypto_auth_hmacsha256_update(&st, a, a_len);
    if (b_len > 0) crypto_auth_hmacsha256_update(&st, b, b_len);
    crypto_auth_hmacsha256_final(&st, out);
    sodium_memzero(&st, sizeof st);
}

static void noise_hkdf2(const uint8_t ck[32], const uint8_t* ikm, size_t ikm_len, uint8_t out1[32],
                        uint8_t out2[32]) {
    static const uint8_t one = 0x01, two = 0x02;
    uint8_t temp[32], first[32];
    hmac_sha256(ck, ikm, ikm_len, NULL, 0, temp);
    hmac_sha256(temp, &one, 1, NULL, 0, first);
    hmac_sha256(temp, first, 32, &two, 1, out2);
    memcpy(out1, first, 32);
    sodium_memzero(temp, sizeof temp);
    sodium_memzero(first, sizeof first);
}

static int noise_dh_mix(qel_noise_hs* hs, const uint8_t priv[32], const uint8_t pub[32]) {
    uint8_t dh[32], ck[32], k[32];
    int rc = -1;
    /* libsodium refuses an all-zero result, which low-order public keys produce. */
    if (crypto_scalarmult(dh, priv, pub) == 0) {
        noise_hkdf2(hs->ck, dh, sizeof dh, ck, k);
        memcpy(hs->ck, ck, 32);
        memcpy(hs->cs.k, k, 32);
        hs->cs.n = 0;
        hs->cs.has_key = 1;
        rc = 0;
    }
    sodium_memzero(dh, sizeof dh);
    sodium_memzero(ck, sizeof ck);
    sodium_memzero(k, sizeof k);
    return rc;
}

int qel_noise_kk_init(qel_noise_hs* hs, int initiator, const uint8_t* prologue, size_t prologue_len,
                      const uint8_t s[32], const uint8_t rs[32]) {
    if (hs == NULL || s == NULL || rs == NULL || (prologue == NULL && prologue_len > 0)) return -1;
    sodium_memzero(hs, sizeof *hs);
    hs->initiator = initiator ? 1 : 0;
    memcpy(hs->h, k_protocol_name, 32);
    memcpy(hs->ck, hs->h, 32);
    noise_mix_hash(hs, prologue, prologue_len);
    memcpy(hs->s, s, 32);
    if (crypto_scalarmult_base(hs->s_pub, hs->s) != 0) {
        sodium_memzero(hs, sizeof *hs);
        return -1;
    }
    memcpy(hs->rs, rs, 32);
    if (hs->initiator) {
        noise_mix_hash(hs, hs->s_pub, 32);
        noise_mix_hash(hs, hs->rs, 32);
    } else {
        noise_mix_hash(hs, hs->rs, 32);
        noise_mix_hash(hs, hs->s_pub, 32);
    }
    return 0;
}

void qel_noise_set_ephemeral(qel_noise_hs* hs, const uint8_t e[32]) {
    if (hs == NULL || e == NULL) return;
    memcpy(hs->e, e, 32);
    hs->e_fixed = 1;
}

int qel_noise_write(qel_noise_hs* hs, const uint8_t* payload, size_t payload_len, uint8_t* out,
                    size_t out_cap, size_t* out_len) {
    if (hs == NULL || out == NULL || out_len == NULL || (payload == NULL && payload_len > 0)) return -1;
    const int first = hs->initiator && hs->msg_index == 0;
    const int second = !hs->initiator && hs->msg_index == 1;
    if (!first && !second) return -1;
    if (payload_len > SIZE_MAX - QEL_NOISE_HANDSHAKE_OVERHEAD ||
        out_cap < payload_len + QEL_NOISE_HANDSHAKE_OVERHEAD)
        return -1;

    if (!hs->e_fixed) randombytes_buf(hs->e, 32);
    if (crypto_scalarmult_base(hs->e_pub, hs->e) != 0) return -1;
    memcpy(out, hs->e_pub, 32);
    noise_mix_hash(hs, hs->e_pub, 32);
    if (first) {
        if (noise_dh_mix(hs, hs->e, hs->rs) != 0 || noise_dh_mix(hs, hs->s, hs->rs) != 0) return -1;
    } else {
        if (noise_dh_mix(hs, hs->e, hs->re) != 0 || noise_dh_mix(hs, hs->e, hs->rs) != 0) return -1;
    }
    uint8_t* ct = out + 32;
    if (qel_noise_encrypt(&hs->cs, hs->h, 32, payload, payload_len, ct) != 0) return -1;
    noise_mix_hash(hs, ct, payload_len + QEL_NOISE_TAG_LEN);
    *out_len = payload_len + QEL_NOISE_HANDSHAKE_OVERHEAD;
    hs->msg_index++;
    return 0;
}

int qel_noise_read(qel_noise_hs* hs, const uint8_t* msg, size_t msg_len, uint8_t* payload_out, size_t out_cap,
                   size_t* out_len) {
    if (hs == NULL || msg == NULL || out_len == NULL) return -1;
    const int first = !hs->initiator && hs->msg_index == 0;
    const int second = hs->initiator && hs->msg_index == 1;
    if (!first && !second) return -1;
    if (msg_len < QEL_NOISE_HANDSHAKE_OVERHEAD || out_cap < msg_len - QEL_NOISE_HANDSHAKE_OVERHEAD) return -1;
    if (payload_out == NULL && msg_len > QEL_NOISE_HANDSHAKE_OVERHEAD) return -1;

    memcpy(hs->re, msg, 32);
    noise_mix_hash(hs, hs->re, 32);
    if (first) {
        if (noise_dh_mix(hs, hs->s, hs->re) != 0 || noise_dh_mix(hs, hs->s, hs->rs) != 0) return -1;
    } else {
        if (noise_dh_mix(hs, hs->e, hs->re) != 0 || noise_dh_mix(hs, hs->s, hs->re) != 0) return -1;
    }
    const uint8_t* ct = msg + 32;
    const size_t ct_len = msg_len - 32;
    uint8_t h_before[32];
    memcpy(h_before, hs->h, 32);
    noise_mix_hash(hs, ct, ct_len);
    uint8_t empty[1];
    if (qel_noise_decrypt(&hs->cs, h_before, 32, ct, ct_len, payload_out ? payload_out : empty) != 0)
        return -1;
    *out_len = msg_len - QEL_NOISE_HANDSHAKE_OVERHEAD;
    hs->msg_index++;
    return 0;
}

int qel_noise_split(qel_noise_hs* hs, qel_noise_cs* send, qel_noise_cs* recv, uint8_t h_out[32]) {
    if (hs == NULL || send == NULL || recv == NULL || hs->msg_index != 2) return -1;
    uint8_t k1[32], k2[32];
    noise_hkdf2(hs->ck, NULL, 0, k1, k2);
    sodium_memzero(send, sizeof *send);
    sodium_memzero(recv, sizeof *recv);
    memcpy(send->k, hs->initiator ? k1 : k2, 32);
    memcpy(recv->k, hs->initiator ? k2 : k1, 32);
    send->has_key = recv->has_key = 1;
    if (h_out != NULL) memcpy(h_out, hs->h, 32);
    sodium_memzero(k1, sizeof k1);
    sodium_memzero(k2, sizeof k2);
    return 0;
}

void qel_noise_wipe(qel_noise_hs* hs) {
    if (hs != NULL) sodium_memzero(hs, sizeof *hs);
}
