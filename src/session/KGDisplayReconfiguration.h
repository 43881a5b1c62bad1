#pragma once
#include "platform/DisplaySystem.h"
#include "session/KGDisplayArrangement.h"

#include <functional>
#include <memory>
#include <string>

namespace lumivane {

// The names of the set change bits in the log's order, joined with "|"; "none" without any.
std::string displayChangeFlagsText(uint32_t flags);

// One notice for a session: re-check the capture path after a completed change; log the change
// of its own display (or of any display with verbose logging) and refresh its display-state line.
void handleDisplayReconfiguration(KGDisplaySessionHost& session, const DisplaySystem& displays,
                                  DisplayID display, uint32_t flags);

// A session's registration for display notices, for the session object's whole life: every
// notice is copied to the main thread and handed on there while the registration exists.
class KGDisplayReconfigurationObserver {
public:
    using Handler = std::function<void(DisplayID display, uint32_t flags)>;

    KGDisplayReconfigurationObserver(std::shared_ptr<DisplaySystem> displays, Handler handler);
    ~KGDisplayReconfigurationObserver();
    KGDisplayReconfigurationObserver(const KGDisplayReconfigurationObserver&) = delete;
    KGDisplayReconfigurationObserver& operator=(const KGDisplayReconfigurationObserver&) = delete;

    // False when the registration failed; the session then works without notices.
    bool registered() const { return token_ != 0; }

private:
    std::shared_ptr<DisplaySystem> displays_;
    std::shared_ptr<Handler> handler_;
    int token_ = 0;
};

} // namespace lumivane
