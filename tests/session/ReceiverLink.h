// A sender's secured link to a test receiver on loopback, without the session: dial, pair with
// the receiver's code, say hello and take the profile, then keep reading (and dropping) what the
// receiver sends. Its network work runs on its own connection queue.
#pragma once
#include "link/KGMonitorRecords.h"
#include "link/QELSecureLink.h"
#include "platform/NetConnection.h"
#include "platform/SerialQueue.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumivane::testkit {

class ReceiverLink : public std::enable_shared_from_this<ReceiverLink> {
public:
    // `code` is typed when the receiver asks for one. Absent, with `error`, when no secure link
    // and profile came within the time.
    static std::shared_ptr<ReceiverLink> open(uint16_t port, const std::string& code, std::string& error,
                                              std::chrono::seconds timeout = std::chrono::seconds(20));
    ~ReceiverLink();

    const std::shared_ptr<QELSecureLink>& link() const { return link_; }
    const KGMonitorDisplayProfile& profile() const { return *profile_; }
    // Sends the teardown, closes the link and cancels the connection.
    void close();

private:
    ReceiverLink() = default;
    void receiveNext();
    void received(std::optional<std::vector<uint8_t>> data, bool isComplete, bool failed);
    void act(const QELSecureLink::Step& step);
    void fail(std::string why);

    std::string code_;
    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<NetConnection> connection_;
    std::shared_ptr<QELSecureLink> link_;
    KGMonitorReceiveBuffer buffer_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<KGMonitorDisplayProfile> profile_;
    std::string error_;
    bool closed_ = false;
};

} // namespace lumivane::testkit
