#include "SecureLinkTestKit.h"

#include "link/KGMonitorProtocol.h"
#include "platform/UserDefaultsStores.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace lumivane::linktest {

ReceiverSession::ReceiverSession(const std::string& name) : ReceiverSession(name, Options{}) {}

ReceiverSession::ReceiverSession(const std::string& name, Options options)
    : fixedCode_(options.fixedCode), allow_(options.allowPairing ? 1 : 0) {
    (void)qel_sec_global_init();
    (void)qel_sec_identity_generate(&identity_, name.c_str());
    store_ = qel_sec_store{&ReceiverSession::find, &ReceiverSession::save, this};
    gate_.fixed_code = fixedCode_.c_str();
    ctx_ = qel_sec_new(1, &identity_, &store_, &gate_, &allow_);
}

ReceiverSession::~ReceiverSession() {
    qel_sec_free(ctx_);
}

void ReceiverSession::knowSender(const qel_sec_identity& sender) {
    peers_[Bytes(sender.id, sender.id + 16)] = {Bytes(sender.pub, sender.pub + 32), sender.name};
}

int32_t ReceiverSession::find(void* ud, const uint8_t id[16], uint8_t pub_out[32], char* name_out) {
    auto* self = static_cast<ReceiverSession*>(ud);
    auto it = self->peers_.find(Bytes(id, id + 16));
    if (it == self->peers_.end()) return 1;
    std::memcpy(pub_out, it->second.first.data(), 32);
    if (name_out) std::snprintf(name_out, 65, "%s", it->second.second.c_str());
    return 0;
}

int32_t ReceiverSession::save(void* ud, const uint8_t id[16], const uint8_t pub[32], const char* name) {
    auto* self = static_cast<ReceiverSession*>(ud);
    self->peers_[Bytes(id, id + 16)] = {Bytes(pub, pub + 32), name ? name : ""};
    return 0;
}

Bytes ReceiverSession::feed(std::span<const uint8_t> bytes) {
    buffer_.append(bytes);
    Bytes reply;
    for (;;) {
        auto drained = KGMonitorProtocol::drainPacket(buffer_);
        if (drained.error) {
            failed_ = true;
            break;
        }
        if (!drained.packet) break;
        const uint8_t type = wireByte(drained.packet->type);
        Bytes payload = drained.packet->ownedPayload();
        if (type == QEL_SEC_PKT_SEALED) {
            uint8_t inner = 0;
            uint8_t* opened = nullptr;
            size_t length = 0;
            if (qel_sec_open(ctx_, payload.data(), payload.size(), &inner, &opened, &length) != 0) {
                failed_ = true;
                continue;
            }
            records_.push_back({inner, Bytes(opened, opened + length)});
        } else if ((type >= 0x50 && type <= 0x58) || type == 0x5E) {
            Bytes out(8192);
            qel_sec_out sink{out.data(), 0, out.size()};
            events_ |= qel_sec_handle(ctx_, type, payload.data(), payload.size(), &sink, 0);
            reply.insert(reply.end(), out.begin(), out.begin() + static_cast<ptrdiff_t>(sink.len));
        } else {
            plain_.push_back(type);
        }
    }
    return reply;
}

Bytes ReceiverSession::seal(uint8_t type, std::span<const uint8_t> payload) {
    Bytes out(payload.size() + QEL_SEC_RECORD_OVERHEAD);
    size_t length = 0;
    if (qel_sec_seal(ctx_, type, payload.data(), payload.size(), out.data(), out.size(), &length) != 0)
        return {};
    out.resize(length);
    return out;
}

void RecordingTransport::send(Bytes content, NetContentContext context, bool isComplete,
                              NetSendCompletion completion) {
    std::lock_guard lock(mutex_);
    sent_.push_back({std::move(content), context, isComplete, std::move(completion)});
}

void RecordingTransport::cancel() {
    std::vector<NetSendCompletion> dropped; // let go of outside the lock: one may hold this transport
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        for (size_t i = taken_; i < sent_.size(); ++i)
            dropped.push_back(std::exchange(sent_[i].completion, NetSendCompletion::idempotent()));
    }
}

std::vector<RecordingTransport::Sent> RecordingTransport::take() {
    std::lock_guard lock(mutex_);
    std::vector<Sent> out(std::make_move_iterator(sent_.begin() + static_cast<ptrdiff_t>(taken_)),
                          std::make_move_iterator(sent_.end()));
    taken_ = sent_.size();
    return out;
}

size_t RecordingTransport::count() {
    std::lock_guard lock(mutex_);
    return sent_.size();
}

SenderDevice::SenderDevice()
    : previous_(Keychain::setCurrent(std::make_shared<MemoryKeychain>())),
      store_(std::make_shared<QELPairingStore>(QELPairingStore::kService,
                                               std::make_shared<MemoryUserDefaults>(),
                                               [] { return std::string("Studio Mac"); })) {}

SenderDevice::~SenderDevice() {
    store_.reset();
    Keychain::setCurrent(previous_);
}

const qel_sec_identity& SenderDevice::identity() {
    (void)store_->loadIdentity();
    return *store_->identity();
}

void SenderDevice::pairWith(ReceiverSession& receiver) {
    receiver.knowSender(identity());
    const auto& peer = receiver.identity();
    (void)store_->store()->save(store_->store()->ud, peer.id, peer.pub, peer.name);
}

int32_t exchange(QELSecureLink& link, RecordingTransport& transport, ReceiverSession& receiver,
                 std::vector<QELSecureLink::Step>* steps) {
    int32_t events = 0;
    for (int round = 0; round < 16; ++round) {
        Bytes written;
        for (auto& sent : transport.take())
            written.insert(written.end(), sent.content.begin(), sent.content.end());
        if (written.empty()) break;
        const Bytes reply = receiver.feed(written);
        for (const auto& packet : packetsIn(reply)) {
            auto step = link.handle(packet.type, packet.payload);
            events |= step.events;
            if (steps) steps->push_back(std::move(step));
        }
    }
    return events;
}

std::vector<Record> packetsIn(std::span<const uint8_t> stream) {
    KGMonitorReceiveBuffer buffer;
    buffer.append(stream);
    std::vector<Record> out;
    for (;;) {
        auto drained = KGMonitorProtocol::drainPacket(buffer);
        if (!drained.packet) break;
        out.push_back({wireByte(drained.packet->type), drained.packet->ownedPayload()});
    }
    return out;
}

LoopbackReceiver::LoopbackReceiver(ReceiverSession& session, const std::string& host, bool silent)
    : session_(session), silent_(silent) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(54321);
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    thread_ = std::thread([this] { serve(); });
}

LoopbackReceiver::~LoopbackReceiver() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

void LoopbackReceiver::serve() {
    int fd = -1;
    while (!stop_ && fd < 0) {
        pollfd waiting{listenFd_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) > 0) fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (fd < 0) return;
    accepted_ = true;
    Bytes chunk(256 * 1024);
    while (!stop_) {
        pollfd reading{fd, POLLIN, 0};
        if (::poll(&reading, 1, 50) <= 0) continue;
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got <= 0) break;
        if (silent_) continue;
        Bytes reply;
        {
            std::lock_guard lock(mutex_);
            reply = session_.feed(std::span(chunk.data(), static_cast<size_t>(got)));
        }
        changed_.notify_all();
        for (size_t done = 0; done < reply.size();) {
            const ssize_t wrote = ::write(fd, reply.data() + done, reply.size() - done);
            if (wrote <= 0) break;
            done += static_cast<size_t>(wrote);
        }
    }
    ::close(fd);
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

bool LoopbackReceiver::waitForRecords(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return session_.records().size() >= count || ended_; }) &&
           session_.records().size() >= count;
}

bool LoopbackReceiver::waitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ended_; });
}

std::vector<Record> LoopbackReceiver::records() {
    std::lock_guard lock(mutex_);
    return session_.records();
}

bool LoopbackReceiver::failed() {
    std::lock_guard lock(mutex_);
    return session_.failed();
}

} // namespace lumivane::linktest
