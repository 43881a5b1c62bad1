/* Session lifetime, framing, failure reporting and the steps both roles share:
 * transcripts, the Noise prologue, pair keys and sealed identities. */
#include "secure/qel_session_internal.h"

#include "platform/LogSafeText.h"

#include <stdlib.h>
#include <string.h>

static const char k_pair_keys_label[] = "Ostrovane pair keys";
static const char k_prologue_label[] = "Ostrovane/2";

qel_sec* qel_sec_new(uint32_t role, const qel_sec_identity* identity, const qel_sec_store* store,
                     qel_sec_gate* gate, const uint32_t* allow_pairing) {
    if (identity == NULL || store == NULL || role > 1 || (role == 1 && gate == NULL)) return NULL;
    qel_sec* ctx = calloc(1, sizeof *ctx);
    if (ctx == NULL) return NULL;
    ctx->role = role;
    ctx->state = role == 0 ? QEL_SEC_IDLE : QEL_SEC_AWAIT_HELLO;
    ctx->identity = identity;
    ctx->store = store;
    ctx->gate = gate;
    ctx->allow_pairing = allow_pairing ? *allow_pairing : 0;
    return ctx;
}

void qel_sec_free(qel_sec* ctx) {
    if (ctx == NULL) return;
    sodium_memzero(ctx, sizeof *ctx);
    free(ctx);
}

int qel_sec_out_packet(qel_sec_out* out, uint8_t type, const uint8_t* payload, size_t n) {
    if (out == NULL || out->buf == NULL || out->len > out->cap) return -1;
    if (n > UINT32_MAX - 1 || out->cap - out->len < n + 5) return -1;
    uint8_t* p = out->buf + out->len;
    uint32_t frame = (uint32_t)(n + 1);
    p[0] = (uint8_t)(frame >> 24);
    p[1] = (uint8_t)(frame >> 16);
    p[2] = (uint8_t)(frame >> 8);
    p[3] = (uint8_t)frame;
    p[4] = type;
    if (n > 0) memcpy(p + 5, payload, n);
    out->len += n + 5;
    return 0;
}

static void wipe_transient(qel_sec* ctx) {
    sodium_memzero(ctx->cpace_scalar, sizeof ctx->cpace_scalar);
    sodium_memzero(ctx->key_ri, sizeof ctx->key_ri);
    sodium_memzero(ctx->key_ir, sizeof ctx->key_ir);
    sodium_memzero(ctx->code, sizeof ctx->code);
    sodium_memzero(&ctx->noise, sizeof ctx->noise);
}

void qel_sec_close(qel_sec* ctx) {
    wipe_transient(ctx);
    sodium_memzero(&ctx->send_cs, sizeof ctx->send_cs);
    sodium_memzero(&ctx->recv_cs, sizeof ctx->recv_cs);
    ctx->state = QEL_SEC_CLOSED;
}

uint32_t qel_sec_fail(qel_sec* ctx, qel_sec_out* out, uint32_t code, uint32_t detail, uint32_t events) {
    uint8_t msg[3];
    if (detail > 0xffff) detail = 0xffff;
    msg[0] = (uint8_t)code;
    msg[1] = (uint8_t)(detail >> 8);
    msg[2] = (uint8_t)detail;
    (void)qel_sec_out_packet(out, QEL_SEC_PKT_FAILURE, msg, sizeof msg);
    ctx->local_error = code;
    qel_sec_close(ctx);
    return events | QEL_SEC_EV_CLOSED;
}

uint32_t qel_sec_fail_no_room(qel_sec* ctx, uint32_t events) {
    ctx->local_error = QEL_SEC_ERR_PROTOCOL;
    qel_sec_close(ctx);
    return events | QEL_SEC_EV_CLOSED;
}

int qel_sec_build_prologue(const qel_sec* ctx, uint8_t out[160], size_t* out_len) {
    const size_t label_len = sizeof k_prologue_label - 1;
    if (ctx->hello_len > 64 || ctx->reply_len > 64) return -1;
    size_t total = label_len + 2 + (size_t)ctx->hello_len + 2 + (size_t)ctx->reply_len;
    if (total > 160) return -1;
    uint8_t* p = out;
    memcpy(p, k_prologue_label, label_len);
    p += label_len;
    *p++ = (uint8_t)(ctx->hello_len >> 8);
    *p++ = (uint8_t)ctx->hello_len;
    memcpy(p, ctx->hello, ctx->hello_len);
    p += ctx->hello_len;
    *p++ = (uint8_t)(ctx->reply_len >> 8);
    *p++ = (uint8_t)ctx->reply_len;
    memcpy(p, ctx->reply, ctx->reply_len);
    *out_len = total;
    return 0;
}

void qel_sec_derive_pair_keys(qel_sec* ctx, const uint8_t isk[64]) {
    crypto_hash_sha512_state st;
    uint8_t digest[64];
    crypto_hash_sha512_init(&st);
    qel_sha512_lv(&st, (const uint8_t*)k_pair_keys_label, sizeof k_pair_keys_label - 1);
    qel_sha512_lv(&st, isk, 64);
    qel_sha512_lv(&st, ctx->hello, ctx->hello_len);
    qel_sha512_lv(&st, ctx->reply, ctx->reply_len);
    crypto_hash_sha512_final(&st, digest);
    memcpy(ctx->key_ri, digest, 32);
    memcpy(ctx->key_ir, digest + 32, 32);
    sodium_memzero(digest, sizeof digest);
    sodium_memzero(&st, sizeof st);
}

int qel_sec_seal_identity(const qel_sec* ctx, const uint8_t key[32], uint8_t out[113], size_t* out_len) {
    uint8_t plain[32 + 1 + 64];
    size_t n = 0;
    while (n < QEL_SEC_NAME_MAX && ctx->identity->name[n] != '\0')
        n++;
    memcpy(plain, ctx->identity->pub, 32);
    plain[32] = (uint8_t)n;
    memcpy(plain + 33, ctx->identity->name, n);
    qel_noise_cs cs = {0};
    memcpy(cs.k, key, 32);
    cs.has_key = 1;
    int rc = qel_noise_encrypt(&cs, NULL, 0, plain, 33 + n, out);
    sodium_memzero(&cs, sizeof cs);
    sodium_memzero(plain, sizeof plain);
    if (rc != 0) return -1;
    *out_len = 33 + n + QEL_NOISE_TAG_LEN;
    return 0;
}

int qel_sec_open_identity(qel_sec* ctx, const uint8_t key[32], const uint8_t* bytes, size_t len,
                          uint8_t pub_out[32]) {
    if (len < QEL_SEC_SEALED_ID_MIN || len > QEL_SEC_SEALED_ID_MAX) return -1;
    uint8_t plain[QEL_SEC_SEALED_ID_MAX - QEL_NOISE_TAG_LEN];
    qel_noise_cs cs = {0};
    memcpy(cs.k, key, 32);
    cs.has_key = 1;
    int rc = qel_noise_decrypt(&cs, NULL, 0, bytes, len, plain);
    sodium_memzero(&cs, sizeof cs);
    if (rc != 0) return -1;
    if (plain[32] != len - QEL_SEC_SEALED_ID_MIN) {
        sodium_memzero(plain, sizeof plain);
        return -2;
    }
    memcpy(pub_out, plain, 32);
    memset(ctx->peer_name, 0, sizeof ctx->peer_name);
    for (size_t i = 0; i < plain[32] && plain[33 + i] != 0; i++)
        ctx->peer_name[i] = (char)plain[33 + i];
    sodium_memzero(plain, sizeof plain);
    return 0;
}

/* The name comes from the other device: shown by the log's rule, so that it can neither drive
 * the terminal nor reorder the line. */
void qel_sec_log_paired(const char* name) {
    size_t n = 0;
    while (n < QEL_SEC_NAME_MAX && name[n] != 0)
        n++;
    char shown[4 * QEL_SEC_NAME_MAX + 1];
    lumivane_log_safe_text(name, n, shown, sizeof shown);
    fprintf(stderr, "[sec] paired with \"%s\"\n", shown);
}

int qel_sec_is_code(const char* code) {
    if (code == NULL) return 0;
    for (int i = 0; i < 6; i++)
        if (code[i] < '0' || code[i] > '9') return 0;
    return code[6] == '\0';
}

void qel_sec_cpace_sid(const qel_sec* ctx, uint8_t sid[32]) {
    memcpy(sid, ctx->nonce_i, 16);
    memcpy(sid + 16, ctx->nonce_r, 16);
}

uint32_t qel_sec_handle(qel_sec* ctx, uint8_t type, const uint8_t* payload, size_t payload_len,
                        qel_sec_out* out, uint64_t now_ms) {
    if (ctx == NULL || ctx->state == QEL_SEC_CLOSED) return QEL_SEC_EV_CLOSED;
    if (payload == NULL && payload_len > 0) return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    if (type == QEL_SEC_PKT_FAILURE) {
        ctx->peer_error = payload_len >= 1 ? payload[0] : QEL_SEC_ERR_PROTOCOL;
        ctx->peer_error_detail = payload_len >= 3 ? ((uint32_t)payload[1] << 8) | payload[2] : 0;
    }
    if (ctx->role == 0) return qel_sec_initiator_handle(ctx, type, payload, payload_len, out);
    return qel_sec_responder_handle(ctx, type, payload, payload_len, out, now_ms);
}

uint32_t qel_sec_closed(qel_sec* ctx, uint64_t now_ms) {
    if (ctx == NULL) return 0;
    uint32_t events = 0;
    if (ctx->role == 1 && ctx->attempt_open) events = qel_sec_register_failure(ctx, now_ms);
    qel_sec_close(ctx);
    return events;
}

int qel_sec_is_secure(const qel_sec* ctx) {
    return ctx != NULL && ctx->state == QEL_SEC_SECURE;
}

int qel_sec_is_pairing(const qel_sec* ctx) {
    if (ctx == NULL) return 0;
    switch (ctx->state) {
    case QEL_SEC_PAIR_REQUESTED:
    case QEL_SEC_AWAIT_CODE:
    case QEL_SEC_PAIR_A_SENT:
    case QEL_SEC_CODE_OFFERED:
    case QEL_SEC_PAIR_B_SENT:
        return 1;
    default:
        return 0;
    }
}

uint32_t qel_sec_state(const qel_sec* ctx) {
    return ctx ? ctx->state : QEL_SEC_CLOSED;
}
const char* qel_sec_peer_name(const qel_sec* ctx) {
    return ctx ? ctx->peer_name : "";
}
const uint8_t* qel_sec_peer_id(const qel_sec* ctx) {
    return ctx && ctx->has_peer_id ? ctx->peer_id : NULL;
}
uint32_t qel_sec_lock_seconds(const qel_sec* ctx) {
    return ctx ? ctx->lock_seconds : 0;
}
uint32_t qel_sec_code_seconds(const qel_sec* ctx) {
    return ctx ? ctx->code_seconds : 0;
}
uint32_t qel_sec_peer_error(const qel_sec* ctx) {
    return ctx ? ctx->peer_error : 0;
}
uint32_t qel_sec_peer_error_detail(const qel_sec* ctx) {
    return ctx ? ctx->peer_error_detail : 0;
}
uint32_t qel_sec_local_error(const qel_sec* ctx) {
    return ctx ? ctx->local_error : 0;
}
const char* qel_sec_code(const qel_sec* ctx) {
    return ctx && ctx->gate ? ctx->gate->code : "";
}
