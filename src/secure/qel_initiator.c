/* The initiator role: hello, resume or pairing with the code the receiver shows,
 * and the first Noise KK message. */
#include "secure/qel_session_internal.h"

#include <string.h>

int qel_sec_start(qel_sec* ctx, const uint8_t* expected_id, const char* code, qel_sec_out* out,
                  uint64_t now_ms) {
    (void)now_ms;
    if (ctx == NULL || ctx->role != 0 || ctx->state != QEL_SEC_IDLE) return -1;
    if (out == NULL || out->buf == NULL || out->len > out->cap || out->cap - out->len < QEL_SEC_HELLO_LEN + 5)
        return -1;
    if (expected_id != NULL) {
        memcpy(ctx->expected_id, expected_id, 16);
        ctx->has_expected = 1;
    }
    if (code != NULL) {
        ctx->has_code = 1;
        memset(ctx->code, 0, sizeof ctx->code);
        if (qel_sec_is_code(code)) memcpy(ctx->code, code, 6);
    }
    randombytes_buf(ctx->nonce_i, 16);
    uint8_t* h = ctx->hello;
    memcpy(h, QEL_SEC_MAGIC, 4);
    h[4] = QEL_SEC_VERSION;
    h[5] = 1;
    h[6] = QEL_SEC_SUITE;
    h[7] = 0;
    memcpy(h + 8, ctx->identity->id, 16);
    memcpy(h + 24, ctx->nonce_i, 16);
    ctx->hello_len = QEL_SEC_HELLO_LEN;
    if (qel_sec_out_packet(out, QEL_SEC_PKT_HELLO, ctx->hello, QEL_SEC_HELLO_LEN) != 0) return -1;
    ctx->state = QEL_SEC_HELLO_SENT;
    return 0;
}

void qel_sec_set_resume_only(qel_sec* ctx) {
    if (ctx != NULL && ctx->role == 0) ctx->resume_only = 1;
}

static uint32_t send_kk1(qel_sec* ctx, qel_sec_out* out, uint32_t events) {
    uint8_t prologue[160];
    size_t prologue_len = 0;
    if (qel_sec_build_prologue(ctx, prologue, &prologue_len) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, events);
    if (qel_noise_kk_init(&ctx->noise, 1, prologue, prologue_len, ctx->identity->priv, ctx->peer_pub) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, events);
    uint8_t msg[64];
    size_t msg_len = 0;
    if (qel_noise_write(&ctx->noise, NULL, 0, msg, sizeof msg, &msg_len) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, events);
    if (qel_sec_out_packet(out, QEL_SEC_PKT_KK1, msg, msg_len) != 0) return qel_sec_fail_no_room(ctx, events);
    ctx->state = QEL_SEC_KK1_SENT;
    return events;
}

static uint32_t send_pair_a(qel_sec* ctx, qel_sec_out* out) {
    uint8_t sid[32], g[32];
    qel_sec_cpace_sid(ctx, sid);
    qel_cpace_generator((const uint8_t*)ctx->code, 6, (const uint8_t*)QEL_SEC_PAIRING_CI,
                        sizeof QEL_SEC_PAIRING_CI - 1, sid, sizeof sid, g);
    qel_cpace_sample_scalar(ctx->cpace_scalar);
    int rc = qel_cpace_share(g, ctx->cpace_scalar, ctx->cpace_share);
    sodium_memzero(g, sizeof g);
    if (rc != 0) return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    if (qel_sec_out_packet(out, QEL_SEC_PKT_PAIR_A, ctx->cpace_share, 32) != 0)
        return qel_sec_fail_no_room(ctx, 0);
    ctx->state = QEL_SEC_PAIR_A_SENT;
    return 0;
}

int32_t qel_sec_submit_code(qel_sec* ctx, const char* code, qel_sec_out* out) {
    if (ctx == NULL || ctx->role != 0 || ctx->state != QEL_SEC_AWAIT_CODE) return -1;
    if (code == NULL) return (int32_t)qel_sec_fail(ctx, out, QEL_SEC_ERR_CANCELLED, 0, 0);
    if (!qel_sec_is_code(code)) return -1;
    memcpy(ctx->code, code, 7);
    return (int32_t)send_pair_a(ctx, out);
}

static uint32_t on_reply(qel_sec* ctx, const uint8_t* p, size_t len, qel_sec_out* out) {
    if (len < QEL_SEC_REPLY_LEN || memcmp(p, QEL_SEC_MAGIC, 4) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    if (p[4] != QEL_SEC_VERSION || p[5] != QEL_SEC_SUITE)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_VERSION, 0, 0);
    ctx->reply_len = len < sizeof ctx->reply ? len : sizeof ctx->reply;
    memcpy(ctx->reply, p, ctx->reply_len);
    ctx->reply_needs_pairing = p[6];
    ctx->reply_pairing_open = p[7] & 1;
    memcpy(ctx->peer_id, p + 8, 16);
    ctx->has_peer_id = 1;
    memcpy(ctx->nonce_r, p + 24, 16);

    uint32_t events = 0;
    if (ctx->has_expected && sodium_memcmp(ctx->expected_id, ctx->peer_id, 16) != 0)
        events |= QEL_SEC_EV_ID_CHANGED;
    int32_t found = ctx->store->find(ctx->store->ud, ctx->peer_id, ctx->peer_pub, ctx->peer_name);
    ctx->peer_name[64] = '\0';
    if (found < 0) return qel_sec_fail(ctx, out, QEL_SEC_ERR_KEYSTORE, 0, events);
    ctx->peer_known = found == 0;
    if (!ctx->peer_known) {
        memset(ctx->peer_pub, 0, sizeof ctx->peer_pub);
        memset(ctx->peer_name, 0, sizeof ctx->peer_name);
    }
    if (ctx->peer_known && !ctx->reply_needs_pairing && !ctx->has_code) return send_kk1(ctx, out, events);
    if (ctx->resume_only) return qel_sec_fail(ctx, out, QEL_SEC_ERR_CANCELLED, 0, events);
    if (!ctx->reply_pairing_open) return qel_sec_fail(ctx, out, QEL_SEC_ERR_PAIRING_CLOSED, 0, events);
    if (qel_sec_out_packet(out, QEL_SEC_PKT_PAIR_REQUEST, NULL, 0) != 0)
        return qel_sec_fail_no_room(ctx, events);
    ctx->state = QEL_SEC_PAIR_REQUESTED;
    return events;
}

static uint32_t on_answer(qel_sec* ctx, const uint8_t* p, size_t len, qel_sec_out* out) {
    if (len < 2) return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    ctx->code_seconds = ((uint32_t)p[0] << 8) | p[1];
    const int new_code = len >= 3 && (p[2] & 1);
    if (ctx->code[0] != '\0' && !new_code) return send_pair_a(ctx, out);
    sodium_memzero(ctx->code, sizeof ctx->code);
    ctx->state = QEL_SEC_AWAIT_CODE;
    return QEL_SEC_EV_NEED_CODE;
}

static uint32_t on_pair_b(qel_sec* ctx, const uint8_t* p, size_t len, qel_sec_out* out) {
    if (len < 32) return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    uint8_t sid[32], isk[64];
    qel_sec_cpace_sid(ctx, sid);
    int rc = qel_cpace_isk(ctx->cpace_scalar, sid, sizeof sid, ctx->cpace_share, ctx->identity->id, 16, p,
                           ctx->peer_id, 16, 1, isk);
    sodium_memzero(ctx->cpace_scalar, sizeof ctx->cpace_scalar);
    if (rc != 0) return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    qel_sec_derive_pair_keys(ctx, isk);
    sodium_memzero(isk, sizeof isk);

    uint8_t pub[32];
    rc = qel_sec_open_identity(ctx, ctx->key_ri, p + 32, len - 32, pub);
    if (rc == -1) return qel_sec_fail(ctx, out, QEL_SEC_ERR_WRONG_CODE, 0, QEL_SEC_EV_WRONG_CODE);
    if (rc != 0) return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    uint8_t id[16];
    qel_sec_id_from_public(pub, id);
    if (sodium_memcmp(id, ctx->peer_id, 16) != 0) return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    if (ctx->store->save(ctx->store->ud, ctx->peer_id, pub, ctx->peer_name) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_KEYSTORE, 0, 0);
    memcpy(ctx->peer_pub, pub, 32);
    ctx->peer_known = 1;

    uint8_t sealed[QEL_SEC_SEALED_ID_MAX];
    size_t sealed_len = 0;
    if (qel_sec_seal_identity(ctx, ctx->key_ir, sealed, &sealed_len) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    if (qel_sec_out_packet(out, QEL_SEC_PKT_PAIR_CONFIRM, sealed, sealed_len) != 0)
        return qel_sec_fail_no_room(ctx, 0);
    sodium_memzero(ctx->key_ri, sizeof ctx->key_ri);
    sodium_memzero(ctx->key_ir, sizeof ctx->key_ir);
    sodium_memzero(ctx->code, sizeof ctx->code);
    qel_sec_log_paired(ctx->peer_name);
    return send_kk1(ctx, out, QEL_SEC_EV_PAIRED);
}

static uint32_t on_kk2(qel_sec* ctx, const uint8_t* p, size_t len, qel_sec_out* out) {
    uint8_t payload[64];
    size_t payload_len = 0;
    if (qel_noise_read(&ctx->noise, p, len, payload, sizeof payload, &payload_len) != 0 ||
        qel_noise_split(&ctx->noise, &ctx->send_cs, &ctx->recv_cs, NULL) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    sodium_memzero(&ctx->noise, sizeof ctx->noise);
    ctx->state = QEL_SEC_SECURE;
    return QEL_SEC_EV_SECURE;
}

static uint32_t on_peer_failure(qel_sec* ctx) {
    uint32_t events = QEL_SEC_EV_PEER_FAILED | QEL_SEC_EV_CLOSED;
    if (ctx->peer_error == QEL_SEC_ERR_LOCKED) {
        ctx->lock_seconds = ctx->peer_error_detail;
        events |= QEL_SEC_EV_LOCKED;
    } else if (ctx->peer_error == QEL_SEC_ERR_WRONG_CODE) {
        events |= QEL_SEC_EV_WRONG_CODE;
    }
    ctx->local_error = 0;
    qel_sec_close(ctx);
    return events;
}

uint32_t qel_sec_initiator_handle(qel_sec* ctx, uint8_t type, const uint8_t* payload, size_t len,
                                  qel_sec_out* out) {
    if (type == QEL_SEC_PKT_FAILURE) return on_peer_failure(ctx);
    if (type == QEL_SEC_PKT_REPLY && ctx->state == QEL_SEC_HELLO_SENT)
        return on_reply(ctx, payload, len, out);
    if (type == QEL_SEC_PKT_PAIR_ANSWER && ctx->state == QEL_SEC_PAIR_REQUESTED)
        return on_answer(ctx, payload, len, out);
    if (type == QEL_SEC_PKT_PAIR_B && ctx->state == QEL_SEC_PAIR_A_SENT)
        return on_pair_b(ctx, payload, len, out);
    if (type == QEL_SEC_PKT_KK2 && ctx->state == QEL_SEC_KK1_SENT) return on_kk2(ctx, payload, len, out);
    return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
}
