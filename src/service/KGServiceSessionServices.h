#pragma once
#include "session/KGSessionServices.h"

#include <QPointer>

namespace lumivane {

class KGDisplaySenderService;

// What the service's sessions ask of the service side, answered from the service: its
// discovered receivers, and the automation and sleep gate through its neighbours; the input
// debug log, which is the process's, whether the service lives or not. The rest keeps the
// sessions' stand-alone answers. Holds the service weakly: once it is gone, the stand-alone
// answers apply.
class KGServiceSessionServices final : public KGSessionServices {
public:
    explicit KGServiceSessionServices(KGDisplaySenderService* service) : service_(service) {}

    std::vector<KGSessionReceiverInfo> discoveredReceivers() const override;
    bool isSystemSleeping() const override;
    void suspendAutomaticReconnect(const std::string& reason) override;
    void rememberBridgeAddress(const std::string& address, const std::string& identity) override;
    void putOnPasteboard(std::string text, const std::string& sessionID) override;
    bool inputDebugDetailed() const override;
    void enqueueInputDebugLine(const std::string& line) override;
    void countReceivedInputEvent() override;

private:
    QPointer<KGDisplaySenderService> service_;
};

} // namespace lumivane
