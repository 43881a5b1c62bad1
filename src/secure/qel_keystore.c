/* Pairing keystore over the Keychain stand-in. Items of the service:
 *   "identity"        [0x01, private key (32)]
 *   "peer.<id hex>"   [0x01, public key (32), paired_at (u64 BE), n, name (n <= 64)]
 * The identifier of a peer is never stored: it is the account name, recomputed from the key. */
#include "secure/qel_keystore.h"

#include <sodium.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "platform/Keychain.h"
#include "platform/LogSafeText.h"

#define FORMAT_V1 0x01
#define IDENTITY_LEN 33
#define PEER_HEADER_LEN 42
#define PEER_MAX_LEN (PEER_HEADER_LEN + QEL_SEC_NAME_MAX)
#define ACCOUNT_LEN 64
#define READ_TOO_LONG (-2)
#define UNREADABLE_KEPT_MAX (64u << 20)

static const char k_identity_account[] = "identity";
static const char k_identity_label[] = "Lumivane pairing key";
static const char k_unreadable_account[] = "identity.unreadable";
static const char k_unreadable_label[] = "Lumivane pairing key (unreadable)";
static const char k_peer_prefix[] = "peer.";

void qel_keystore_init(qel_keystore* ks, const char* service, int32_t max_peers) {
    if (ks == NULL) return;
    memset(ks, 0, sizeof *ks);
    if (service != NULL) {
        size_t n = strlen(service);
        if (n > sizeof ks->service - 1) n = sizeof ks->service - 1;
        memcpy(ks->service, service, n);
    }
    ks->max_peers = max_peers;
}

static void peer_account(const uint8_t id[16], char account[ACCOUNT_LEN]) {
    char hex[QEL_SEC_ID_HEX_LEN];
    qel_sec_id_hex(id, hex);
    snprintf(account, ACCOUNT_LEN, "%s%s", k_peer_prefix, hex);
}

/* 0 read, 1 not found, -1 failure, READ_TOO_LONG when the item does not fit `capacity` (`len`
 * then holds its full length). */
static int item_read(qel_keystore* ks, const char* account, uint8_t* buf, size_t capacity, size_t* len) {
    size_t full = 0;
    int32_t status = lumivane_keychain_copy(ks->service, account, buf, capacity, &full);
    ks->last_status = status;
    if (status == errSecItemNotFound) return 1;
    if (status == errSecSuccess) {
        *len = full;
        return full > capacity ? READ_TOO_LONG : 0;
    }
    fprintf(stderr, "[sec] keychain read failed (%d)\n", (int)status);
    return -1;
}

static int item_write(qel_keystore* ks, const char* account, const char* label, const uint8_t* bytes,
                      size_t len) {
    int32_t status = lumivane_keychain_update(ks->service, account, label, bytes, len);
    if (status == errSecItemNotFound) status = lumivane_keychain_add(ks->service, account, label, bytes, len);
    ks->last_status = status;
    if (status != errSecSuccess) {
        fprintf(stderr, "[sec] keychain write failed (%d)\n", (int)status);
        return -1;
    }
    return 0;
}

static int item_delete(qel_keystore* ks, const char* account) {
    int32_t status = lumivane_keychain_delete(ks->service, account);
    /* An item that refuses a plain delete is removed through its item references. */
    if (status == errSecInvalidOwnerEdit)
        status = lumivane_keychain_delete_by_reference(ks->service, account);
    ks->last_status = status;
    ks->last_delete_status = status;
    return (status == errSecSuccess || status == errSecItemNotFound) ? 0 : -1;
}

typedef struct account_list {
    char (*out)[ACCOUNT_LEN];
    int count;
} account_list;

static int collect_peer_account(void* context, const char* account) {
    account_list* list = context;
    size_t len = strlen(account);
    if (len + 1 <= ACCOUNT_LEN && strncmp(account, k_peer_prefix, sizeof k_peer_prefix - 1) == 0) {
        memcpy(list->out[list->count], account, len + 1);
        list->count++;
    }
    return list->count >= QEL_KEYSTORE_MAX_LISTED;
}

static int list_accounts(qel_keystore* ks, char out[QEL_KEYSTORE_MAX_LISTED][ACCOUNT_LEN]) {
    account_list list = {out, 0};
    int32_t status = lumivane_keychain_list_accounts(ks->service, collect_peer_account, &list);
    ks->last_status = status;
    if (status == errSecItemNotFound) return 0;
    if (status != errSecSuccess) return -1;
    return list.count;
}

static int parse_peer(const uint8_t* bytes, size_t len, qel_keystore_peer* out) {
    if (len < PEER_HEADER_LEN || bytes[0] != FORMAT_V1) return -1;
    size_t n = bytes[41];
    if (n > QEL_SEC_NAME_MAX || len != PEER_HEADER_LEN + n) return -1;
    memset(out, 0, sizeof *out);
    memcpy(out->pub, bytes + 1, 32);
    uint64_t at = 0;
    for (int i = 0; i < 8; i++)
        at = at << 8 | bytes[33 + i];
    out->paired_at = (int64_t)at;
    memcpy(out->name, bytes + PEER_HEADER_LEN, n);
    out->name[n] = '\0';
    qel_sec_id_from_public(out->pub, out->id);
    return 0;
}

/* Copies the identity item that does not read as one to its own account before it is replaced,
 * so that a format this build does not know (or a damaged item) can still be recovered and no
 * pairing is lost for good. 0 kept, -1 not kept. */
static int keep_unreadable_identity(qel_keystore* ks, size_t full) {
    if (full > UNREADABLE_KEPT_MAX) return -1;
    uint8_t* copy = sodium_malloc(full > 0 ? full : 1);
    if (copy == NULL) return -1;
    size_t len = 0;
    int rc = item_read(ks, k_identity_account, copy, full, &len);
    if (rc == 0) rc = item_write(ks, k_unreadable_account, k_unreadable_label, copy, len);
    sodium_free(copy); /* wipes: the bytes may hold a private key */
    if (rc != 0) return -1;
    fprintf(stderr, "[sec] unreadable identity kept as \"%s\"\n", k_unreadable_account);
    return 0;
}

int qel_keystore_load_identity(qel_keystore* ks, const char* name, qel_sec_identity* identity) {
    if (ks == NULL || identity == NULL) return -1;
    uint8_t buf[IDENTITY_LEN];
    size_t len = 0;
    int rc = item_read(ks, k_identity_account, buf, sizeof buf, &len);
    if (rc == -1) {
        sodium_memzero(buf, sizeof buf);
        return -1;
    }
    if (rc != 0 || len != IDENTITY_LEN || buf[0] != FORMAT_V1) {
        /* An oversized item is as unreadable as a short one: left alone it would lock this
         * device out of every secure connection. It is kept aside first; when it cannot be,
         * nothing is replaced and the load fails. */
        sodium_memzero(buf, sizeof buf);
        if (rc != 1) {
            fprintf(stderr, "[sec] stored identity unreadable; making a new one\n");
            if (keep_unreadable_identity(ks, len) != 0) return -1;
        }
        if (qel_sec_identity_generate(identity, name) != 0) return -1;
        uint8_t record[IDENTITY_LEN];
        record[0] = FORMAT_V1;
        memcpy(record + 1, identity->priv, 32);
        rc = item_write(ks, k_identity_account, k_identity_label, record, sizeof record);
        sodium_memzero(record, sizeof record);
        return rc;
    }
    rc = qel_sec_identity_from_private(identity, buf + 1, name);
    sodium_memzero(buf, sizeof buf);
    return rc;
}

int32_t qel_keystore_find_peer(qel_keystore* ks, const uint8_t id[16], uint8_t pub_out[32], char* name_out) {
    if (ks == NULL || id == NULL || pub_out == NULL) return -1;
    char account[ACCOUNT_LEN];
    peer_account(id, account);
    uint8_t buf[PEER_MAX_LEN];
    size_t len = 0;
    int rc = item_read(ks, account, buf, sizeof buf, &len);
    if (rc == READ_TOO_LONG) return -1;
    if (rc != 0) return rc;
    qel_keystore_peer peer;
    if (parse_peer(buf, len, &peer) != 0 || sodium_memcmp(peer.id, id, 16) != 0) {
        fprintf(stderr, "[sec] stored peer record unreadable; treating as unknown\n");
        return 1;
    }
    memcpy(pub_out, peer.pub, 32);
    if (name_out != NULL) memcpy(name_out, peer.name, sizeof peer.name);
    return 0;
}

int qel_keystore_list_peers(qel_keystore* ks, qel_keystore_peer* out, int cap) {
    if (ks == NULL || (out == NULL && cap > 0)) return -1;
    char accounts[QEL_KEYSTORE_MAX_LISTED][ACCOUNT_LEN];
    int listed = list_accounts(ks, accounts);
    if (listed <= 0) return listed;
    int count = 0;
    for (int a = 0; a < listed; a++) {
        uint8_t buf[PEER_MAX_LEN];
        size_t len = 0;
        qel_keystore_peer peer;
        if (item_read(ks, accounts[a], buf, sizeof buf, &len) != 0 || parse_peer(buf, len, &peer) != 0)
            continue;
        /* Newest first; equal times keep listing order, and only the newest `cap` remain. */
        int pos = count < cap ? count : cap;
        while (pos > 0 && out[pos - 1].paired_at < peer.paired_at) {
            if (pos < cap) out[pos] = out[pos - 1];
            pos--;
        }
        if (pos < cap) {
            out[pos] = peer;
            if (count < cap) count++;
        }
    }
    return count;
}

/* The name as it may appear in a log line: by the log's rule for outside text. */
static void printable_name(const char* name, char out[4 * QEL_SEC_NAME_MAX + 1]) {
    size_t n = 0;
    while (n < QEL_SEC_NAME_MAX && name[n] != '\0')
        n++;
    lumivane_log_safe_text(name, n, out, 4 * QEL_SEC_NAME_MAX + 1);
}

static void evict_for(qel_keystore* ks, const uint8_t id[16]) {
    qel_keystore_peer peers[QEL_KEYSTORE_MAX_LISTED];
    int n = qel_keystore_list_peers(ks, peers, QEL_KEYSTORE_MAX_LISTED);
    if (n <= 0) return;
    for (int i = 0; i < n; i++)
        if (sodium_memcmp(peers[i].id, id, 16) == 0) return;
    int remaining = n;
    for (int i = n - 1; i >= 0 && remaining >= ks->max_peers; i--) {
        char shown[4 * QEL_SEC_NAME_MAX + 1];
        printable_name(peers[i].name, shown);
        fprintf(stderr, "[sec] forgetting oldest paired peer \"%s\" to make room\n", shown);
        qel_keystore_forget_peer(ks, peers[i].id);
        remaining--;
    }
}

int32_t qel_keystore_save_peer(qel_keystore* ks, const uint8_t id[16], const uint8_t pub[32],
                               const char* name) {
    if (ks == NULL || id == NULL || pub == NULL) return -1;
    if (ks->max_peers > 0) evict_for(ks, id);

    size_t n = name != NULL ? strlen(name) : 0;
    if (n > QEL_SEC_NAME_MAX) n = QEL_SEC_NAME_MAX;
    uint8_t record[PEER_MAX_LEN];
    record[0] = FORMAT_V1;
    memcpy(record + 1, pub, 32);
    time_t now = time(NULL);
    uint64_t at = now > 0 ? (uint64_t)now : 0;
    for (int i = 0; i < 8; i++)
        record[33 + i] = (uint8_t)(at >> (56 - 8 * i));
    record[41] = (uint8_t)n;
    if (n > 0) memcpy(record + PEER_HEADER_LEN, name, n);

    char label[sizeof "Lumivane pairing: " + QEL_SEC_NAME_MAX];
    snprintf(label, sizeof label, "Lumivane pairing: %.*s", (int)n, name != NULL ? name : "");
    char account[ACCOUNT_LEN];
    peer_account(id, account);
    return item_write(ks, account, label, record, PEER_HEADER_LEN + n);
}

int qel_keystore_forget_peer(qel_keystore* ks, const uint8_t id[16]) {
    if (ks == NULL || id == NULL) return -1;
    char account[ACCOUNT_LEN];
    peer_account(id, account);
    return item_delete(ks, account);
}

int qel_keystore_forget_all_peers(qel_keystore* ks) {
    if (ks == NULL) return -1;
    char accounts[QEL_KEYSTORE_MAX_LISTED][ACCOUNT_LEN];
    int listed = list_accounts(ks, accounts);
    if (listed <= 0) return listed;
    int result = 0;
    for (int a = 0; a < listed; a++)
        if (item_delete(ks, accounts[a]) != 0) result = -1;
    return result;
}

int qel_keystore_delete_everything(qel_keystore* ks) {
    if (ks == NULL) return -1;
    int peers = qel_keystore_forget_all_peers(ks);
    int identity = item_delete(ks, k_identity_account);
    return (peers < 0 || identity < 0) ? -1 : 0;
}

static int32_t store_find(void* ud, const uint8_t id[16], uint8_t pub_out[32], char* name_out) {
    return qel_keystore_find_peer(ud, id, pub_out, name_out);
}

static int32_t store_save(void* ud, const uint8_t id[16], const uint8_t pub[32], const char* name) {
    return qel_keystore_save_peer(ud, id, pub, name);
}

void qel_keystore_as_store(qel_keystore* ks, qel_sec_store* store) {
    if (store == NULL) return;
    store->find = store_find;
    store->save = store_save;
    store->ud = ks;
}
