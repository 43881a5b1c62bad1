/* The session context and the steps shared by the initiator and responder roles. */
#ifndef QEL_SESSION_INTERNAL_H
#define QEL_SESSION_INTERNAL_H

#include "secure/qel_internal.h"
#include "secure/qel_secure.h"

struct qel_sec {
    uint32_t role;
    uint32_t state;
    const qel_sec_identity* identity;
    const qel_sec_store* store;
    qel_sec_gate* gate;
    uint32_t allow_pairing;
    uint8_t hello[64];
    uint64_t hello_len;
    uint8_t reply[64];
    uint64_t reply_len;
    uint8_t nonce_i[16];
    uint8_t nonce_r[16];
    uint8_t peer_id[16];
    uint32_t has_peer_id;
    uint8_t peer_pub[32];
    uint32_t peer_known;
    char peer_name[65];
    uint8_t expected_id[16];
    uint32_t has_expected;
    uint32_t reply_needs_pairing;
    uint32_t reply_pairing_open;
    char code[7];
    uint32_t has_code;
    uint32_t resume_only;
    uint8_t cpace_scalar[32];
    uint8_t cpace_share[32];
    uint8_t key_ri[32];
    uint8_t key_ir[32];
    uint32_t attempt_open;
    qel_noise_hs noise;
    qel_noise_cs send_cs;
    qel_noise_cs recv_cs;
    uint32_t lock_seconds;
    uint32_t code_seconds;
    uint32_t peer_error;
    uint32_t peer_error_detail;
    uint32_t local_error;
};

#define QEL_SEC_MAGIC "QELS"
#define QEL_SEC_VERSION 2
#define QEL_SEC_SUITE 1
#define QEL_SEC_HELLO_LEN 40
#define QEL_SEC_REPLY_LEN 40
#define QEL_SEC_SEALED_ID_MIN 49
#define QEL_SEC_SEALED_ID_MAX 113
#define QEL_SEC_PAIRING_CI "Ostrovane pairing v2"

/* Appends [u32 n+1][type][payload] when n + 5 bytes are free; -1 otherwise. */
int qel_sec_out_packet(qel_sec_out* out, uint8_t type, const uint8_t* payload, size_t n);
/* Sends secureFailure when there is room, closes the session and returns events | CLOSED. */
uint32_t qel_sec_fail(qel_sec* ctx, qel_sec_out* out, uint32_t code, uint32_t detail, uint32_t events);
/* Ends the session: wipes every key and moves to QEL_SEC_CLOSED. */
void qel_sec_close(qel_sec* ctx);
/* Closes without a failure message after the session could not append its own message. */
uint32_t qel_sec_fail_no_room(qel_sec* ctx, uint32_t events);

int qel_sec_build_prologue(const qel_sec* ctx, uint8_t out[160], size_t* out_len);
void qel_sec_derive_pair_keys(qel_sec* ctx, const uint8_t isk[64]);
int qel_sec_seal_identity(const qel_sec* ctx, const uint8_t key[32], uint8_t out[113], size_t* out_len);
/* 0 opened, -1 wrong key or length, -2 name length disagrees with the size. */
int qel_sec_open_identity(qel_sec* ctx, const uint8_t key[32], const uint8_t* bytes, size_t len,
                          uint8_t pub_out[32]);
void qel_sec_log_paired(const char* name);
int qel_sec_is_code(const char* code);
void qel_sec_cpace_sid(const qel_sec* ctx, uint8_t sid[32]);

uint32_t qel_sec_initiator_handle(qel_sec* ctx, uint8_t type, const uint8_t* payload, size_t len,
                                  qel_sec_out* out);
uint32_t qel_sec_responder_handle(qel_sec* ctx, uint8_t type, const uint8_t* payload, size_t len,
                                  qel_sec_out* out, uint64_t now_ms);
uint32_t qel_sec_register_failure(qel_sec* ctx, uint64_t now_ms);

#endif
