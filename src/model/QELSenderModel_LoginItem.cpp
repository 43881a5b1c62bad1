#include "model/QELBuiltInScreen.h"
#include "model/QELLoginItemRules.h"
#include "model/QELSenderModel.h"

#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/UnifiedLog.h"
#include "support/QELLog.h"

namespace lumivane {

void QELSenderModel::setLaunchAtLogin(bool on) {
    if (!service_) {
        publish(loginItem_.enabled, on);
        return;
    }
    auto item = LoginItem::shared();
    std::optional<std::string> failure;
    if (!on) {
        failure = item->unregisterItem();
    } else if (loginItem_.unavailable) {
        QELLog::note("[qel] launch at login: not registering a copy outside Applications (" +
                     logSafeField(item->program().string()) + ")");
    } else {
        failure = item->registerItem();
    }
    if (failure) QELLog::note("[qel] launch at login: " + logSafeField(*failure));
    refreshLaunchAtLogin();
}

void QELSenderModel::installFeatureHooks() {
    auto fill = [](auto& hook, auto own) {
        if (!hook) hook = std::move(own);
    };
    QPointer<QELSenderModel> weak(this);
    fill(hooks_.launchAtLoginUnavailable, [] {
        return !QELLoginItemRules::canRegister(LoginItem::shared()->program().string(),
                                               paths::homeDir().string());
    });
    fill(hooks_.hasBuiltInScreen, &QELBuiltInScreen::present);
    fill(hooks_.readLaunchAtLogin, [] {
        const auto status = LoginItem::shared()->status();
        return std::pair{status == LoginItem::Status::enabled, status == LoginItem::Status::requiresApproval};
    });
    fill(hooks_.setLaunchAtLogin, [weak](bool on) {
        if (weak) weak->setLaunchAtLogin(on);
    });
    fill(hooks_.watchForReplug, [weak] {
        if (weak && weak->service_) weak->watchForReplug(*weak->service_);
    });
}

} // namespace lumivane
