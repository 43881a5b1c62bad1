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

/* ---- CPace over ristretto255 with SHA-512 -------------------------------- */

#define QEL_CPACE_POINT_LEN 32
#define QEL_CPACE_ISK_LEN 64

int qel_cpace_generator(const uint8_t* prs, size_t prs_len, const uint8_t* ci, size_t ci_len,
                        const uint8_t* sid, size_t sid_len, uint8_t g_out[32]);
void qel_cpace_sample_scalar(uint8_t y_out[32]);
int qel_cpace_share(const uint8_t g[32], const uint8_t y[32], uint8_t share_out[32]);
int qel_cpace_isk(const uint8_t y[32], const uint8_t* sid, size_t sid_len, const uint8_t ya[32],
                  const uint8_t* ada, size_t ada_len, const uint8_t yb[32], const uint8_t* adb,
                  size_t adb_len, int initiator, uint8_t isk_out[64]);

/* ---- Noise_KK_25519_ChaChaPoly_SHA256 ------------------------------------ */

#define QEL_NOISE_HANDSHAKE_OVERHEAD 48
#define QEL_NOISE_TAG_LEN 16

typedef struct qel_noise_cs {
    uint8_t k[32];
    uint64_t n;
    uint32_t has_key;
} qel_noise_cs;

typedef struct qel_noise_hs {
    uint8_t ck[32];
    uint8_t h[32];
    qel_noise_cs cs;
    uint8_t s[32];
    uint8_t s_pub[32];
    uint8_t e[32];
    uint8_t e_pub[32];
    uint8_t rs[32];
    uint8_t re[32];
    uint32_t initiator;
    uint32_t msg_index;
    uint32_t e_fixed;
} qel_noise_hs;

int qel_noise_kk_init(qel_noise_hs* hs, int initiator, const uint8_t* prologue, size_t prologue_len,
                      const uint8_t s[32], const uint8_t rs[32]);
/* Fixes the ephemeral key of the next write; for reproducible runs only. */
void qel_noise_set_ephemeral(qel_noise_hs* hs, const uint8_t e[32]);
int qel_noise_write(qel_noise_hs* hs, const uint8_t* payload, size_t payload_len, uint8_t* out,
                    size_t out_cap, size_t* out_len);
int qel_noise_read(qel_noise_hs* hs, const uint8_t* msg, size_t msg_len, uint8_t* payload_out, size_t out_cap,
                   size_t* out_len);
int qel_noise_split(qel_noise_hs* hs, qel_noise_cs* send, qel_noise_cs* recv, uint8_t h_out[32]);
int qel_noise_encrypt(qel_noise_cs* cs, const uint8_t* ad, size_t ad_len, const uint8_t* plaintext,
                      size_t len, uint8_t* out);
int qel_noise_decrypt(qel_noise_cs* cs, const uint8_t* ad, size_t ad_len, const uint8_t* ciphertext,
                      size_t len, uint8_t* out);
void qel_noise_wipe(qel_noise_hs* hs);

/* ---- Secure session ------------------------------------------------------ */

enum {
    QEL_SEC_EV_SECURE = 0x001,
    QEL_SEC_EV_NEED_CODE = 0x002,
    QEL_SEC_EV_SHOW_CODE = 0x004,
    QEL_SEC_EV_CODE_GONE = 0x008,
    QEL_SEC_EV_PAIRED = 0x010,
    QEL_SEC_EV_WRONG_CODE = 0x020,
    QEL_SEC_EV_LOCKED = 0x040,
    QEL_SEC_EV_ID_CHANGED = 0x080,
    QEL_SEC_EV_PEER_FAILED = 0x100,
    QEL_SEC_EV_CLOSED = 0x200,
};

enum {
    QEL_SEC_ERR_NOT_PAIRED = 1,
    QEL_SEC_ERR_LOCKED = 2,
    QEL_SEC_ERR_WRONG_CODE = 3,
    QEL_SEC_ERR_CODE_EXPIRED = 4,
    QEL_SEC_ERR_VERSION = 5,
    QEL_SEC_ERR_PAIRING_CLOSED = 6,
    QEL_SEC_ERR_PROTOCOL = 7,
    QEL_SEC_ERR_KEYSTORE = 8,
    QEL_SEC_ERR_CANCELLED = 9,
};

enum {
    QEL_SEC_IDLE = 0,
    QEL_SEC_HELLO_SENT = 1,
    QEL_SEC_PAIR_REQUESTED = 2,
    QEL_SEC_AWAIT_CODE = 3,
    QEL_SEC_PAIR_A_SENT = 4,
    QEL_SEC_KK1_SENT = 5,
    QEL_SEC_AWAIT_HELLO = 6,
    QEL_SEC_REPLIED = 7,
    QEL_SEC_CODE_OFFERED = 8,
    QEL_SEC_PAIR_B_SENT = 9,
    QEL_SEC_AWAIT_KK1 = 10,
    QEL_SEC_SECURE = 11,
    QEL_SEC_CLOSED = 12,
};

/* Wire bytes of the secure-channel packet types. */
enum {
    QEL_SEC_PKT_HELLO = 0x50,
    QEL_SEC_PKT_REPLY = 0x51,
    QEL_SEC_PKT_PAIR_REQUEST = 0x52,
    QEL_SEC_PKT_PAIR_ANSWER = 0x53,
    QEL_SEC_PKT_PAIR_A = 0x54,
    QEL_SEC_PKT_PAIR_B = 0x55,
    QEL_SEC_PKT_PAIR_CONFIRM = 0x56,
    QEL_SEC_PKT_KK1 = 0x57,
    QEL_SEC_PKT_KK2 = 0x58,
    QEL_SEC_PKT_FAILURE = 0x5E,
    QEL_SEC_PKT_SEALED = 0x5F,
};

#define QEL_SEC_CODE_LIFE_MS 60000u
#define QEL_SEC_LOCK_MS 60000u
#define QEL_SEC_MAX_FAILURES 5
#define QEL_SEC_RECORD_OVERHEAD 22

/* The caller's output buffer; the session only appends whole framed packets. */
typedef struct qel_sec_out {
    uint8_t* buf;
    size_t len;
    size_t cap;
} qel_sec_out;

/* The responder's pairing state, shared by all responder sessions of one device. */
typedef struct qel_sec_gate {
    char code[7];
    uint64_t code_expires_ms;
    uint64_t locked_until_ms;
    int32_t failures;
    const char* fixed_code;
} qel_sec_gate;

typedef struct qel_sec qel_sec;

qel_sec* qel_sec_new(uint32_t role, const qel_sec_identity* identity, const qel_sec_store* store,
                     qel_sec_gate* gate, const uint32_t* allow_pairing);
void qel_sec_free(qel_sec* ctx);

int qel_sec_start(qel_sec* ctx, const uint8_t* expected_id, const char* code, qel_sec_out* out,
                  uint64_t now_ms);
void qel_sec_set_resume_only(qel_sec* ctx);
int32_t qel_sec_submit_code(qel_sec* ctx, const char* code, qel_sec_out* out);

uint32_t qel_sec_handle(qel_sec* ctx, uint8_t type, const uint8_t* payload, size_t payload_len,
                        qel_sec_out* out, uint64_t now_ms);
uint32_t qel_sec_closed(qel_sec* ctx, uint64_t now_ms);
uint32_t qel_sec_gate_tick(qel_sec_gate* gate, uint64_t now_ms);

int qel_sec_is_secure(const qel_sec* ctx);
int qel_sec_is_pairing(const qel_sec* ctx);
uint32_t qel_sec_state(const qel_sec* ctx);
const char* qel_sec_peer_name(const qel_sec* ctx);
const uint8_t* qel_sec_peer_id(const qel_sec* ctx);
uint32_t qel_sec_lock_seconds(const qel_sec* ctx);
uint32_t qel_sec_code_seconds(const qel_sec* ctx);
uint32_t qel_sec_peer_error(const qel_sec* ctx);
uint32_t qel_sec_peer_error_detail(const qel_sec* ctx);
uint32_t qel_sec_local_error(const qel_sec* ctx);
const char* qel_sec_code(const qel_sec* ctx);

/* ---- Sealed records and plaintext policy --------------------------------- */

int qel_sec_seal(qel_sec* ctx, uint8_t inner_type, const uint8_t* payload, size_t n, uint8_t* out,
                 size_t out_cap, size_t* out_len);
int qel_sec_open(qel_sec* ctx, uint8_t* body, size_t len, uint8_t* type_out, uint8_t** payload_out,
                 size_t* payload_len_out);
/* direction 1: sender to receiver; 0: receiver to sender. */
int qel_sec_plaintext_allowed(uint8_t type, int direction);

#ifdef __cplusplus
}
#endif

#endif
