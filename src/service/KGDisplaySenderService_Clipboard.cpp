// Text copied on this computer goes to the receiver this computer's keyboard and mouse control.
#include "service/KGDisplaySenderService.h"

#include "platform/Pasteboard.h"

#include <functional>
#include <utility>

namespace lumivane {

namespace {
constexpr Nanos kClipboardPollInterval = std::chrono::milliseconds(100);

std::pair<size_t, size_t> fingerprint(const std::string& text) {
    return {text.size(), std::hash<std::string>{}(text)};
}
} // namespace

KGDisplaySenderSession* KGDisplaySenderService::clipboardSession() const {
    for (const auto& session : sessions_)
        if (session->inputControlRole() == KGInputControlRole::senderMaster &&
            (session->isConnected() || session->isStreaming()))
            return session.get();
    return nullptr;
}

void KGDisplaySenderService::updateClipboardMonitoring() {
    forgetStaleClipboardEcho(lastClipboardChangeCount_);
    // Without a clipboard on this desktop nothing is relayed, either way.
    if (pasteboard_ && clipboardSession()) {
        if (!clipboardTimer_.isActive()) startClipboardMonitoring();
    } else {
        clipboardTimer_.stop();
    }
}

void KGDisplaySenderService::startClipboardMonitoring() {
    clipboardTimer_.stop();
    // What is on the pasteboard already was copied before anyone asked for it to be sent.
    lastClipboardChangeCount_ = pasteboard_->changeCount();
    forgetStaleClipboardEcho(lastClipboardChangeCount_);
    QPointer<KGDisplaySenderService> weak(this);
    clipboardTimer_.startRepeating(kClipboardPollInterval, [weak] {
        if (weak) weak->pollClipboardIfNeeded();
    });
}

void KGDisplaySenderService::pollClipboardIfNeeded() {
    KGDisplaySenderSession* session = clipboardSession();
    if (!session) {
        lastClipboardChangeCount_ = pasteboard_->changeCount();
        forgetStaleClipboardEcho(lastClipboardChangeCount_);
        return;
    }
    if (pasteboard_->changeCount() == lastClipboardChangeCount_) return;
    lastClipboardChangeCount_ = pasteboard_->changeCount();
    auto text = pasteboard_->string();
    // Only the first change after a receiver's text can be its echo; any other goes out.
    const bool echo = clipboardEcho_ && text && fingerprint(*text) == clipboardEcho_->fingerprint;
    clipboardEcho_.reset();
    if (!text || echo) return;
    session->sendClipboardText(*text);
}

void KGDisplaySenderService::forgetStaleClipboardEcho(int64_t changeCount) {
    if (!clipboardEcho_) return;
    bool sessionLive = false;
    for (const auto& session : sessions_)
        if (session->id() == clipboardEcho_->sessionID)
            sessionLive = session->isConnected() || session->isStreaming();
    if (!sessionLive || changeCount > clipboardEcho_->changeCountBefore) clipboardEcho_.reset();
}

void KGDisplaySenderService::placeReceivedClipboardText(std::string text, const std::string& sessionID) {
    if (!pasteboard_) return;
    clipboardEcho_ = ClipboardEcho{fingerprint(text), pasteboard_->changeCount(), sessionID};
    pasteboard_->setString(text);
}

} // namespace lumivane
