#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace lumivane::testkit {

// A D-Bus object that takes calls and keeps them unanswered, as a service that hangs, until the
// test answers them. With a member name it takes only that method's calls. Safe to answer from
// any thread; lives on the thread of the connection it is registered on.
class HeldDBusCalls final : public QDBusVirtualObject {
public:
    explicit HeldDBusCalls(QString member = {}) : member_(std::move(member)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (!member_.isEmpty() && message.member() != member_) return false;
        std::lock_guard lock(mutex_);
        message.setDelayedReply(true);
        held_.emplace_back(message, connection);
        return true;
    }
    int held() {
        std::lock_guard lock(mutex_);
        return int(held_.size());
    }
    // Sends each call kept so far the reply `reply` makes of it, and forgets them.
    void answer(const std::function<QDBusMessage(const QDBusMessage&)>& reply) {
        std::lock_guard lock(mutex_);
        for (const auto& [message, connection] : held_)
            connection.send(reply(message));
        held_.clear();
    }

private:
    const QString member_;
    std::mutex mutex_;
    std::vector<std::pair<QDBusMessage, QDBusConnection>> held_;
};

} // namespace lumivane::testkit
