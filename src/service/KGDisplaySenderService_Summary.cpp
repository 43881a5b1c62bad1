#include "service/KGDisplaySenderService.h"

#include "support/KGDisplaySenderL10n.h"
#include "support/KGLocalizationStore.h"

#include <algorithm>

namespace lumivane {

bool KGDisplaySenderService::anyStreaming() const {
    return std::any_of(sessions_.begin(), sessions_.end(),
                       [](const SessionPointer& s) { return s->isStreaming(); });
}

bool KGDisplaySenderService::anyConnected() const {
    return connectedSessionCount() > 0;
}

int KGDisplaySenderService::connectedSessionCount() const {
    return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(), [](const SessionPointer& s) {
        return s->isConnected() || s->isStreaming();
    }));
}

std::string KGDisplaySenderService::summaryStatusText() const {
    auto& store = KGLocalizationStore::shared();
    const auto total = static_cast<int64_t>(sessions_.size());
    if (sessions_.size() == 1 && anyConnected())
        return store.string(anyStreaming() ? "sender.status_chip.live" : "sender.status_chip.connected",
                            language_);
    if (anyStreaming())
        return KGDisplaySenderL10n::multiSessionSummaryStreaming(language_, connectedSessionCount(), total);
    if (anyConnected())
        return KGDisplaySenderL10n::multiSessionSummaryConnected(language_, connectedSessionCount(), total);
    return store.string("sender.status.ready", language_);
}

std::string KGDisplaySenderService::sessionTitle(const KGDisplaySenderSession& session) const {
    int64_t index = 0;
    for (size_t i = 0; i < sessions_.size(); ++i)
        if (sessions_[i]->id() == session.id()) {
            index = static_cast<int64_t>(i) + 1;
            break;
        }
    return KGDisplaySenderL10n::sessionTitle(language_, index);
}

} // namespace lumivane
