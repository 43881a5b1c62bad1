#include "ui/menu/QELStatusMenuActions.h"

#include "ui/kit/QELModelCall.h"

namespace lumivane {

QELStatusMenuActions QELStatusMenuActions::forModel(QELSenderModel& model) {
    using M = QELSenderModel;
    QELStatusMenuActions a;
    a.showMain = [] {};
    a.showSettings = [] {};
    a.updateOnOffer = [] { return std::optional<std::string>(); };
    a.openDownloadPage = [] {};
    a.connect = qelModelCall<const QELReceiver&>(model, &M::connect);
    a.disconnect = qelModelCall<bool>(model, &M::disconnect, true);
    a.openDisplaySettings = qelModelCall(model, &M::openDisplaySettings);
    a.turnOffUnencrypted = qelModelCall(model, &M::setAllowUnencrypted, false);
    a.quit = qelModelCall(model, &M::quit);
    a.setPicture = qelModelCall(model, &M::setPicture);
    a.setDisplayMode = qelModelCall(model, &M::setDisplayMode);
    a.setSound = qelModelCall(model, &M::setSound);
    a.setNightShift = qelModelCall(model, &M::setNightShift);
    a.setTrueTone = qelModelCall(model, &M::setTrueTone);
    a.setBrightness = qelModelCall(model, &M::setBrightness);
    a.setVolume = qelModelCall(model, &M::setVolume);
    return a;
}

} // namespace lumivane
