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
    if (clipboardSession()) {
        if (!clipboardTimer_.isActive()) startClipboardMonitoring();
    } else {
        clipboardTimer_.stop();
    }
}

void KGDisplaySenderService::startClipboardMonitoring() {
    clipboardTimer_.stop();
    // What is on the pasteboard already was copied before anyone asked for it to be sent.
    lastClipboardChangeCount_ = pasteboard_->changeCount();
    QPointer<KGDisplaySenderService> weak(this);
    clipboardTimer_.startRepeating(kClipboardPollInterval, [weak] {
        if (weak) weak->pollClipboardIfNeeded();
    });
}

void KGDisplaySenderService::pollClipboardIfNeeded() {
    KGDisplaySenderSession* session = clipboardSession();
    if (!session) {
        lastClipboardChangeCount_ = pasteboard_->changeCount();
        return;
    }
    if (pasteboard_->changeCount() == lastClipboardChangeCount_) return;
    lastClipboardChangeCount_ = pasteboard_->changeCount();
    auto text = pasteboard_->string();
    if (!text) return;
    if (receivedClipboardText_ && *receivedClipboardText_ == fingerprint(*text)) {
        receivedClipboardText_.reset();
        return;
    }
    receivedClipboardText_.reset();
    session->sendClipboardText(*text);
}

void KGDisplaySenderService::placeReceivedClipboardText(std::string text) {
    receivedClipboardText_ = fingerprint(text);
    pasteboard_->setString(text);
}

} // namespace lumivane
