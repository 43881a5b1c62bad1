#pragma once
#include "model/QELSenderModel.h"
#include "platform/LoginItem.h"
#include "platform/Permissions.h"
#include "platform/sim/GrantedPermissions.h"
#include "platform/sim/MemoryDisplaySystem.h"
#include "platform/sim/MemoryLoginItem.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "platform/sim/SimPowerEvents.h"
#include "service/KGSenderAutomation.h"
#include "service/ServiceTestKit.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

namespace lumivane {

// What a test sets up that no operation reaches without going through the whole flow first: the
// flows' own state between refreshes (paused until a replug, a held failure, the cable watch...).
struct QELSenderModelTestAccess {
    static QELConnectionFlow& flow(QELSenderModel& model) { return model.flow_; }
    static QELPictureState& pictures(QELSenderModel& model) { return model.pictures_; }
    static QELWakeState& wake(QELSenderModel& model) { return model.wake_; }
    static QELCableWatch& cable(QELSenderModel& model) { return model.cable_; }
};

} // namespace lumivane

namespace lumivane::testkit {

using Arrange = QELSenderModelTestAccess;

// A model over a fixture's service (fake clock, in-memory defaults, fake neighbours, the
// fixture's pairing store), with the screen-recording answer, power signals and this computer's
// interfaces in the test's hands, the app layer's log lines kept and the connect URLs it hands
// the automation recorded.
class ModelFixture {
public:
    ModelFixture() {
        UnifiedLog::setShared(log);
        LoginItem::setShared(loginItem);
        physicalDisplay = displays->addPhysicalDisplay({{1920, 1080, 1920, 1080, 60}});
        DisplaySystem::setCurrent(displays);
        permissions->setOverride(Permissions::Kind::screenRecording, true);
    }
    ~ModelFixture() {
        model.reset();
        UnifiedLog::setShared(nullptr);
        LoginItem::setShared(nullptr);
        DisplaySystem::setCurrent(nullptr);
    }

    QELSenderModel& start() {
        f.service();
        QELSenderModel::Environment environment;
        environment.clock = &f.clock;
        environment.permissions = askedPermissions ? askedPermissions : permissions;
        environment.powerEvents = power;
        environment.ipv4Interfaces = [this] { return interfaces; };
        environment.cableBridgeIPv6Interfaces = [this] { return cableBridges; };
        environment.hooks = hooks;
        if (!watchReplugs && !environment.hooks.watchForReplug) environment.hooks.watchForReplug = [] {};
        // The automation's side is recorded: the URLs the model hands it as its own.
        if (recordURLs)
            environment.handOwnURL = [this](const QUrl& url) {
                handedURLs.push_back(url.toString().toStdString());
            };
        environment.pairingStore = f.pairing;
        model = std::make_unique<QELSenderModel>(&f.service(), f.defaults, std::move(environment));
        return *model;
    }
    KGDisplaySenderSession& session() { return f.session(0); }
    // Runs everything queued on the main queue, including what that queues in turn.
    static void turn() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    size_t linesWith(const std::string& text) const {
        size_t count = 0;
        for (const auto& entry : log->all())
            if (entry.message.find(text) != std::string::npos) ++count;
        return count;
    }
    std::string dump() const {
        std::string out;
        for (const auto& entry : log->all())
            out += entry.message + "\n";
        return out;
    }

    ServiceFixture f;
    std::shared_ptr<MemoryUnifiedLog> log = std::make_shared<MemoryUnifiedLog>();
    std::shared_ptr<GrantedPermissions> permissions = std::make_shared<GrantedPermissions>();
    // What the model asks instead of the stand-in above, when a test sets it before start().
    std::shared_ptr<Permissions> askedPermissions;
    std::shared_ptr<SimPowerEvents> power = std::make_shared<SimPowerEvents>();
    std::vector<KGConnectionDiagnostics::LocalInterface> interfaces;
    std::vector<std::string> cableBridges;
    QELSenderModel::Hooks hooks;
    // This computer's displays: one physical display unless a test takes it away.
    std::shared_ptr<MemoryDisplaySystem> displays = std::make_shared<MemoryDisplaySystem>();
    DisplayID physicalDisplay = 0;
    // An installed copy by default, so the model may register it to open at login.
    std::shared_ptr<MemoryLoginItem> loginItem = std::make_shared<MemoryLoginItem>();
    // The replug watch resumes at its first look at the selected iMac; tests of other flows
    // leave it out so that only their own resumptions show.
    bool watchReplugs = false;
    // Off: the URLs go to the real automation.
    bool recordURLs = true;
    std::vector<std::string> handedURLs;
    std::unique_ptr<QELSenderModel> model;
};

} // namespace lumivane::testkit
