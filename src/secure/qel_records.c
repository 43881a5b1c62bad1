/* Sealed records after the handshake, and the fixed list of packet types that may
 * travel unencrypted on a connection the user allowed to stay in the clear. */
#include "secure/qel_session_internal.h"

#include <string.h>

int qel_sec_seal(qel_sec* ctx, uint8_t inner_type, const uint8_t* payload, size_t n, uint8_t* out,
                 size_t out_cap, size_t* out_len) {
    if (ctx == NULL || out == NULL || out_len == NULL || ctx->state != QEL_SEC_SECURE) return -1;
    if (payload == NULL && n > 0) return -1;
    if (n > (size_t)UINT32_MAX - 18 || out_cap < n + QEL_SEC_RECORD_OVERHEAD) return -1;
    const uint32_t frame = (uint32_t)(n + 18);
    /* The payload may already sit at out + 6; move it before the header overwrites anything. */
    if (n > 0) memmove(out + 6, payload, n);
    out[0] = (uint8_t)(frame >> 24);
    out[1] = (uint8_t)(frame >> 16);
    out[2] = (uint8_t)(frame >> 8);
    out[3] = (uint8_t)frame;
    out[4] = QEL_SEC_PKT_SEALED;
    out[5] = inner_type;
    if (qel_noise_encrypt(&ctx->send_cs, NULL, 0, out + 5, n + 1, out + 5) != 0) return -1;
    *out_len = n + QEL_SEC_RECORD_OVERHEAD;
    return 0;
}

int qel_sec_open(qel_sec* ctx, uint8_t* body, size_t len, uint8_t* type_out, uint8_t** payload_out,
                 size_t* payload_len_out) {
    if (ctx == NULL || body == NULL || len < 17 || ctx->state != QEL_SEC_SECURE) return -1;
    if (qel_noise_decrypt(&ctx->recv_cs, NULL, 0, body, len, body) != 0) {
        /* The two directions' counters can no longer agree: the link is over. */
        qel_sec_close(ctx);
        return -1;
    }
    if (type_out) *type_out = body[0];
    if (payload_out) *payload_out = body + 1;
    if (payload_len_out) *payload_len_out = len - 17;
    return 0;
}

int qel_sec_plaintext_allowed(uint8_t type, int direction) {
    static const uint8_t to_receiver[] = {0x10, 0x12, 0x20, 0x21, 0x22, 0x23, 0x30,
                                          0x31, 0x32, 0x35, 0x37, 0x38, 0x39, 0x40};
    static const uint8_t to_sender[] = {0x11, 0x30, 0x31, 0x38};
    const uint8_t* list = direction == 1 ? to_receiver : to_sender;
    size_t count = direction == 1 ? sizeof to_receiver : sizeof to_sender;
    if (direction != 0 && direction != 1) return 0;
    for (size_t i = 0; i < count; i++)
        if (list[i] == type) return 1;
    return 0;
}
