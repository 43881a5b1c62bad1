/* The responder role and its pairing gate: one code at a time, one attempt per
 * code, and a lock after repeated wrong codes, shared by all connections. */
#include "secure/qel_session_internal.h"

#include <string.h>

static void clear_code(qel_sec_gate* gate) {
    sodium_memzero(gate->code, sizeof gate->code);
}

static void make_code(qel_sec_gate* gate, uint64_t now_ms) {
    clear_code(gate);
    if (gate->fixed_code != NULL) {
        for (int i = 0; i < 6 && gate->fixed_code[i] != '\0'; i++)
            gate->code[i] = gate->fixed_code[i];
    } else {
        snprintf(gate->code, sizeof gate->code, "%06u", (unsigned)randombytes_uniform(1000000));
    }
    gate->code_expires_ms = now_ms + QEL_SEC_CODE_LIFE_MS;
}

static int code_valid(const qel_sec_gate* gate, uint64_t now_ms) {
    return gate->code[0] != '\0' && now_ms < gate->code_expires_ms;
}

uint32_t qel_sec_gate_tick(qel_sec_gate* gate, uint64_t now_ms) {
    if (gate == NULL || gate->code[0] == '\0' || now_ms < gate->code_expires_ms) return 0;
    clear_code(gate);
    return QEL_SEC_EV_CODE_GONE;
}

uint32_t qel_sec_register_failure(qel_sec* ctx, uint64_t now_ms) {
    qel_sec_gate* gate = ctx->gate;
    ctx->attempt_open = 0;
    int32_t previous = gate->failures++;
    clear_code(gate);
    if (previous < QEL_SEC_MAX_FAILURES - 1) {
        make_code(gate, now_ms);
        return QEL_SEC_EV_WRONG_CODE | QEL_SEC_EV_SHOW_CODE;
    }
    gate->locked_until_ms = now_ms + QEL_SEC_LOCK_MS;
    gate->failures = 0;
    ctx->lock_seconds = QEL_SEC_LOCK_MS / 1000;
    fprintf(stderr, "[sec] pairing locked for %d s after %d wrong codes\n", (int)(QEL_SEC_LOCK_MS / 1000),
            QEL_SEC_MAX_FAILURES);
    return QEL_SEC_EV_LOCKED | QEL_SEC_EV_WRONG_CODE | QEL_SEC_EV_CODE_GONE;
}

static uint32_t on_hello(qel_sec* ctx, const uint8_t* p, size_t len, qel_sec_out* out) {
    if (len < 6 || memcmp(p, QEL_SEC_MAGIC, 4) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    const size_t c = p[5];
    if (len < c + 39) return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    int has_suite = 0;
    for (size_t i = 0; i < c; i++)
        has_suite |= p[6 + i] == QEL_SEC_SUITE;
    if (!has_suite || p[4] < QEL_SEC_VERSION) return qel_sec_fail(ctx, out, QEL_SEC_ERR_VERSION, 0, 0);
    memcpy(ctx->peer_id, p + 7 + c, 16);
    ctx->has_peer_id = 1;
    memcpy(ctx->nonce_i, p + 23 + c, 16);
    ctx->hello_len = len < sizeof ctx->hello ? len : sizeof ctx->hello;
    memcpy(ctx->hello, p, ctx->hello_len);

    int32_t found = ctx->store->find(ctx->store->ud, ctx->peer_id, ctx->peer_pub, ctx->peer_name);
    ctx->peer_name[64] = '\0';
    if (found < 0) return qel_sec_fail(ctx, out, QEL_SEC_ERR_KEYSTORE, 0, 0);
    ctx->peer_known = found == 0;
    if (!ctx->peer_known) {
        memset(ctx->peer_pub, 0, sizeof ctx->peer_pub);
        memset(ctx->peer_name, 0, sizeof ctx->peer_name);
    }

    randombytes_buf(ctx->nonce_r, 16);
    uint8_t* r = ctx->reply;
    memcpy(r, QEL_SEC_MAGIC, 4);
    r[4] = QEL_SEC_VERSION;
    r[5] = QEL_SEC_SUITE;
    r[6] = ctx->peer_known ? 0 : 1;
    r[7] = ctx->allow_pairing ? 1 : 0;
    memcpy(r + 8, ctx->identity->id, 16);
    memcpy(r + 24, ctx->nonce_r, 16);
    ctx->reply_len = QEL_SEC_REPLY_LEN;
    if (qel_sec_out_packet(out, QEL_SEC_PKT_REPLY, r, QEL_SEC_REPLY_LEN) != 0)
        return qel_sec_fail_no_room(ctx, 0);
    ctx->state = QEL_SEC_REPLIED;
    return 0;
}

static uint32_t on_pair_request(qel_sec* ctx, qel_sec_out* out, uint64_t now_ms) {
    qel_sec_gate* gate = ctx->gate;
    if (!ctx->allow_pairing) return qel_sec_fail(ctx, out, QEL_SEC_ERR_PAIRING_CLOSED, 0, 0);
    if (gate->locked_until_ms > now_ms) {
        uint64_t seconds = (gate->locked_until_ms - now_ms + 999) / 1000;
        ctx->lock_seconds = seconds > UINT32_MAX ? UINT32_MAX : (uint32_t)seconds;
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_LOCKED, ctx->lock_seconds, QEL_SEC_EV_LOCKED);
    }
    const int reuse = code_valid(gate, now_ms);
    if (!reuse) make_code(gate, now_ms);
    uint64_t seconds = (gate->code_expires_ms - now_ms) / 1000;
    ctx->code_seconds = seconds > UINT32_MAX ? UINT32_MAX : (uint32_t)seconds;
    uint8_t answer[3] = {(uint8_t)(ctx->code_seconds >> 8), (uint8_t)ctx->code_seconds, reuse ? 0 : 1};
    if (qel_sec_out_packet(out, QEL_SEC_PKT_PAIR_ANSWER, answer, sizeof answer) != 0)
        return qel_sec_fail_no_room(ctx, 0);
    ctx->state = QEL_SEC_CODE_OFFERED;
    return QEL_SEC_EV_SHOW_CODE;
}

static uint32_t on_pair_a(qel_sec* ctx, const uint8_t* p, size_t len, qel_sec_out* out, uint64_t now_ms) {
    qel_sec_gate* gate = ctx->gate;
    if (len != 32) return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    if (!code_valid(gate, now_ms)) {
        clear_code(gate);
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_CODE_EXPIRED, 0, QEL_SEC_EV_CODE_GONE);
    }
    char code[7];
    memcpy(code, gate->code, sizeof code);
    clear_code(gate);
    ctx->attempt_open = 1;

    uint8_t sid[32], g[32], y[32], share[32], isk[64];
    qel_sec_cpace_sid(ctx, sid);
    qel_cpace_generator((const uint8_t*)code, strlen(code), (const uint8_t*)QEL_SEC_PAIRING_CI,
                        sizeof QEL_SEC_PAIRING_CI - 1, sid, sizeof sid, g);
    sodium_memzero(code, sizeof code);
    qel_cpace_sample_scalar(y);
    int rc = qel_cpace_share(g, y, share);
    if (rc == 0)
        rc = qel_cpace_isk(y, sid, sizeof sid, p, ctx->peer_id, 16, share, ctx->identity->id, 16, 0, isk);
    sodium_memzero(y, sizeof y);
    sodium_memzero(g, sizeof g);
    if (rc != 0) {
        sodium_memzero(isk, sizeof isk);
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, qel_sec_register_failure(ctx, now_ms));
    }
    qel_sec_derive_pair_keys(ctx, isk);
    sodium_memzero(isk, sizeof isk);

    uint8_t pair_b[32 + QEL_SEC_SEALED_ID_MAX];
    size_t sealed_len = 0;
    memcpy(pair_b, share, 32);
    if (qel_sec_seal_identity(ctx, ctx->key_ri, pair_b + 32, &sealed_len) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, qel_sec_register_failure(ctx, now_ms));
    if (qel_sec_out_packet(out, QEL_SEC_PKT_PAIR_B, pair_b, 32 + sealed_len) != 0) {
        /* The code is spent, so the attempt counts like any other that does not finish. */
        return qel_sec_fail_no_room(ctx, qel_sec_register_failure(ctx, now_ms));
    }
    ctx->state = QEL_SEC_PAIR_B_SENT;
    return QEL_SEC_EV_CODE_GONE;
}

static uint32_t on_pair_confirm(qel_sec* ctx, const uint8_t* p, size_t len, qel_sec_out* out,
                                uint64_t now_ms) {
    uint8_t pub[32];
    int rc = qel_sec_open_identity(ctx, ctx->key_ir, p, len, pub);
    sodium_memzero(ctx->key_ri, sizeof ctx->key_ri);
    sodium_memzero(ctx->key_ir, sizeof ctx->key_ir);
    if (rc == -1)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_WRONG_CODE, 0, qel_sec_register_failure(ctx, now_ms));
    uint8_t id[16];
    if (rc == 0) qel_sec_id_from_public(pub, id);
    if (rc != 0 || sodium_memcmp(id, ctx->peer_id, 16) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, qel_sec_register_failure(ctx, now_ms));
    ctx->attempt_open = 0;
    ctx->gate->failures = 0;
    if (ctx->store->save(ctx->store->ud, ctx->peer_id, pub, ctx->peer_name) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_KEYSTORE, 0, 0);
    memcpy(ctx->peer_pub, pub, 32);
    ctx->peer_known = 1;
    ctx->state = QEL_SEC_AWAIT_KK1;
    qel_sec_log_paired(ctx->peer_name);
    return QEL_SEC_EV_PAIRED;
}

static uint32_t on_kk1(qel_sec* ctx, const uint8_t* p, size_t len, qel_sec_out* out) {
    if (!ctx->peer_known) return qel_sec_fail(ctx, out, QEL_SEC_ERR_NOT_PAIRED, 0, 0);
    uint8_t prologue[160];
    size_t prologue_len = 0;
    if (qel_sec_build_prologue(ctx, prologue, &prologue_len) != 0 ||
        qel_noise_kk_init(&ctx->noise, 0, prologue, prologue_len, ctx->identity->priv, ctx->peer_pub) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    uint8_t payload[64];
    size_t payload_len = 0;
    /* A kk1 that does not authenticate means the stored key is not the initiator's. */
    if (qel_noise_read(&ctx->noise, p, len, payload, sizeof payload, &payload_len) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_NOT_PAIRED, 0, 0);
    uint8_t msg[64];
    size_t msg_len = 0;
    if (qel_noise_write(&ctx->noise, NULL, 0, msg, sizeof msg, &msg_len) != 0 ||
        qel_noise_split(&ctx->noise, &ctx->send_cs, &ctx->recv_cs, NULL) != 0)
        return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, 0);
    sodium_memzero(&ctx->noise, sizeof ctx->noise);
    if (qel_sec_out_packet(out, QEL_SEC_PKT_KK2, msg, msg_len) != 0) return qel_sec_fail_no_room(ctx, 0);
    ctx->state = QEL_SEC_SECURE;
    return QEL_SEC_EV_SECURE;
}

static uint32_t on_peer_failure(qel_sec* ctx, uint64_t now_ms) {
    uint32_t events = QEL_SEC_EV_PEER_FAILED;
    if (ctx->attempt_open) {
        events |= qel_sec_register_failure(ctx, now_ms);
    } else if (ctx->peer_error == QEL_SEC_ERR_CANCELLED && ctx->state == QEL_SEC_CODE_OFFERED) {
        clear_code(ctx->gate);
        events |= QEL_SEC_EV_CODE_GONE;
    }
    ctx->local_error = 0;
    qel_sec_close(ctx);
    return events | QEL_SEC_EV_CLOSED;
}

uint32_t qel_sec_responder_handle(qel_sec* ctx, uint8_t type, const uint8_t* payload, size_t len,
                                  qel_sec_out* out, uint64_t now_ms) {
    if (type == QEL_SEC_PKT_FAILURE) return on_peer_failure(ctx, now_ms);
    switch (ctx->state) {
    case QEL_SEC_AWAIT_HELLO:
        if (type == QEL_SEC_PKT_HELLO) return on_hello(ctx, payload, len, out);
        break;
    case QEL_SEC_REPLIED:
        if (type == QEL_SEC_PKT_KK1) return on_kk1(ctx, payload, len, out);
        if (type == QEL_SEC_PKT_PAIR_REQUEST) return on_pair_request(ctx, out, now_ms);
        break;
    case QEL_SEC_CODE_OFFERED:
        if (type == QEL_SEC_PKT_PAIR_A) return on_pair_a(ctx, payload, len, out, now_ms);
        break;
    case QEL_SEC_PAIR_B_SENT:
        if (type == QEL_SEC_PKT_PAIR_CONFIRM) return on_pair_confirm(ctx, payload, len, out, now_ms);
        break;
    case QEL_SEC_AWAIT_KK1:
        if (type == QEL_SEC_PKT_KK1) return on_kk1(ctx, payload, len, out);
        break;
    default:
        break;
    }
    uint32_t events = ctx->attempt_open ? qel_sec_register_failure(ctx, now_ms) : 0;
    return qel_sec_fail(ctx, out, QEL_SEC_ERR_PROTOCOL, 0, events);
}
