// A receiver's side of the secure session for link tests: the responder role of the C library
// with its own identity, peer store and pairing gate, fed with the bytes the sender wrote. Plus
// a transport that records what a link hands it, a sender device over an in-memory Keychain,
// and a receiver that serves the responder on loopback port 54321.
#pragma once

#include "link/KGMonitorReceiveBuffer.h"
#include "link/QELPacketTransport.h"
#include "link/QELPairingStore.h"
#include "link/QELSecureLink.h"
#include "platform/UserDefaults.h"
#include "platform/sim/MemoryKeychain.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumivane::linktest {

using Bytes = std::vector<uint8_t>;

struct Record {
    uint8_t type = 0;
    Bytes payload;
    bool operator==(const Record&) const = default;
};

class ReceiverSession {
public:
    struct Options {
        bool allowPairing = true;
        std::string fixedCode = "123456";
    };
    explicit ReceiverSession(const std::string& name = "Kitchen iMac");
    ReceiverSession(const std::string& name, Options options);
    ~ReceiverSession();
    ReceiverSession(const ReceiverSession&) = delete;
    ReceiverSession& operator=(const ReceiverSession&) = delete;

    const qel_sec_identity& identity() const { return identity_; }
    Bytes id() const { return Bytes(identity_.id, identity_.id + 16); }
    void knowSender(const qel_sec_identity& sender);

    // Takes bytes the sender wrote; returns what the receiver writes back. Sealed records that
    // open are kept; a record that does not open marks the session failed.
    Bytes feed(std::span<const uint8_t> bytes);
    // A sealed record for the sender, framed.
    Bytes seal(uint8_t type, std::span<const uint8_t> payload);

    bool secure() const { return qel_sec_is_secure(ctx_) != 0; }
    bool failed() const { return failed_; }
    uint32_t events() const { return events_; }
    const std::vector<Record>& records() const { return records_; }
    Bytes plainPacketTypes() const { return plain_; }

private:
    static int32_t find(void* ud, const uint8_t id[16], uint8_t pub_out[32], char* name_out);
    static int32_t save(void* ud, const uint8_t id[16], const uint8_t pub[32], const char* name);

    qel_sec_identity identity_{};
    std::map<Bytes, std::pair<Bytes, std::string>> peers_;
    qel_sec_store store_{};
    qel_sec_gate gate_{};
    std::string fixedCode_;
    uint32_t allow_ = 1;
    qel_sec* ctx_ = nullptr;
    KGMonitorReceiveBuffer buffer_;
    std::vector<Record> records_;
    Bytes plain_;
    uint32_t events_ = 0;
    bool failed_ = false;
};

// Records every send; completions are held until the test completes them or, as a connection
// does, until the transport is cancelled (an ending's completion holds the transport itself).
class RecordingTransport final : public QELPacketTransport {
public:
    struct Sent {
        Bytes content;
        NetContentContext context;
        bool isComplete;
        NetSendCompletion completion;
    };
    void send(Bytes content, NetContentContext context, bool isComplete,
              NetSendCompletion completion) override;
    // Lets go of the completions not yet taken; their sends stay on record.
    void cancel() override;

    // Every send not taken before, in order.
    std::vector<Sent> take();
    size_t count();
    bool cancelled() const { return cancelled_; }

private:
    std::mutex mutex_;
    std::vector<Sent> sent_;
    size_t taken_ = 0;
    std::atomic<bool> cancelled_{false};
};

// This Mac: an in-memory Keychain made current for the test and the pairing store over it.
class SenderDevice {
public:
    SenderDevice();
    ~SenderDevice();
    SenderDevice(const SenderDevice&) = delete;
    SenderDevice& operator=(const SenderDevice&) = delete;

    const std::shared_ptr<QELPairingStore>& store() const { return store_; }
    const qel_sec_identity& identity();
    // Both sides remember each other, as after a pairing.
    void pairWith(ReceiverSession& receiver);

private:
    std::shared_ptr<Keychain> previous_;
    std::shared_ptr<QELPairingStore> store_;
};

// Carries the link's handshake bytes to the receiver and its answers back through handle(),
// until neither side has more to say. Returns the OR of the link's Step events; `steps`, when
// given, receives each Step.
int32_t exchange(QELSecureLink& link, RecordingTransport& transport, ReceiverSession& receiver,
                 std::vector<QELSecureLink::Step>* steps = nullptr);

// The received packets of a byte stream, in order.
std::vector<Record> packetsIn(std::span<const uint8_t> stream);

// Serves one connection on host:54321 in a thread of its own with a ReceiverSession. A silent
// receiver accepts and never answers.
class LoopbackReceiver {
public:
    LoopbackReceiver(ReceiverSession& session, const std::string& host = "127.0.0.1", bool silent = false);
    ~LoopbackReceiver();
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    bool listening() const { return listenFd_ >= 0; }
    bool waitForRecords(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // True once the sender closed its end (or the session failed), within the timeout.
    bool waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool accepted() const { return accepted_; }
    std::vector<Record> records();
    bool failed();

private:
    void serve();

    ReceiverSession& session_;
    bool silent_;
    int listenFd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> accepted_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::thread thread_;
};

} // namespace lumivane::linktest
