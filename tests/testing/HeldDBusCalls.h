#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace lumivane::testkit {

// A D-Bus object that takes calls and keeps them unanswered, as a service that hangs, until the
// test answers them. With a member name it takes only that method's calls. Registered with
// QDBusConnection::SubPath it takes the calls to every object below its path too. Safe to ask and
// answer from any thread; lives on the thread of the connection it is registered on.
class HeldDBusCalls final : public QDBusVirtualObject {
public:
    explicit HeldDBusCalls(QString member = {}) : member_(std::move(member)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (!member_.isEmpty() && message.member() != member_) return false;
        std::lock_guard lock(mutex_);
        calls_.push_back(message.member() + ' ' + message.path());
        if (replyFromNow_) {
            connection.send(replyFromNow_(message));
            return true;
        }
        if (const auto reply = answersAtOnce_ ? answersAtOnce_(message) : std::nullopt) {
            connection.send(*reply);
            return true;
        }
        message.setDelayedReply(true);
        held_.emplace_back(message, connection);
        return true;
    }
    int held() {
        std::lock_guard lock(mutex_);
        return int(held_.size());
    }
    // The calls taken so far, answered or not, as "member path".
    QStringList calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // How many calls taken so far were `call` ("member path").
    int count(const QString& call) { return int(calls().count(call)); }
    // Sends each call kept so far the reply `reply` makes of it, and forgets them.
    void answer(const std::function<QDBusMessage(const QDBusMessage&)>& reply) {
        std::lock_guard lock(mutex_);
        for (const auto& [message, connection] : held_)
            connection.send(reply(message));
        held_.clear();
    }
    // Answers each call kept so far with the reply `reply` makes of it, and every later call at
    // once: a service that was slow and now answers.
    void answerFromNow(std::function<QDBusMessage(const QDBusMessage&)> reply) {
        std::lock_guard lock(mutex_);
        replyFromNow_ = std::move(reply);
        for (const auto& [message, connection] : held_)
            connection.send(replyFromNow_(message));
        held_.clear();
    }
    // Keeps every later call unanswered again: a service that answered and now hangs.
    void holdFromNow() {
        std::lock_guard lock(mutex_);
        replyFromNow_ = nullptr;
    }
    // Answers at once every later call that `reply` has an answer for, and holds the rest: a
    // service that hangs on some questions only.
    void answerAtOnce(std::function<std::optional<QDBusMessage>(const QDBusMessage&)> reply) {
        std::lock_guard lock(mutex_);
        answersAtOnce_ = std::move(reply);
    }
    // Answers the first call to `member` still held with `value`; false when none is held.
    bool answerFirst(const QString& member, const QVariant& value) {
        return answerFirstWith(member, [&](const QDBusMessage& call) { return call.createReply(value); });
    }
    // Answers the first call to `member` still held with the reply `reply` makes of it.
    bool answerFirstWith(const QString& member,
                         const std::function<QDBusMessage(const QDBusMessage&)>& reply) {
        std::lock_guard lock(mutex_);
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            if (it->first.member() != member) continue;
            it->second.send(reply(it->first));
            held_.erase(it);
            return true;
        }
        return false;
    }

private:
    const QString member_;
    std::mutex mutex_;
    QStringList calls_;
    std::function<QDBusMessage(const QDBusMessage&)> replyFromNow_;
    std::function<std::optional<QDBusMessage>(const QDBusMessage&)> answersAtOnce_;
    std::vector<std::pair<QDBusMessage, QDBusConnection>> held_;
};

} // namespace lumivane::testkit
