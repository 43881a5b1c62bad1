#include "ui/menu/QELStatusMenuActions.h"

#include "model/QELSenderModel.h"

#include <QPointer>

namespace lumivane {

namespace {

// Sets a display tweak on the current session (which sends it unless it is taking over what the
// receiver reported), then tells everyone the model changed, also without a session.
void tweak(QELSenderModel& model, void (KGDisplaySenderSession::*set)(bool), bool on) {
    if (auto* session = model.session()) (session->*set)(on);
    Q_EMIT model.changed();
}

} // namespace

QELStatusMenuActions QELStatusMenuActions::forModel(QELSenderModel& model) {
    QPointer<QELSenderModel> m(&model);
    QELStatusMenuActions a;
    a.showMain = [] {};
    a.showSettings = [] {};
    a.updateOnOffer = [] { return std::optional<std::string>(); };
    a.openDownloadPage = [] {};
    a.connect = [m](const QELReceiver& receiver) {
        if (m) m->connect(receiver);
    };
    a.disconnect = [m] {
        if (m) m->disconnect(true);
    };
    a.openDisplaySettings = [m] {
        if (m) m->openDisplaySettings();
    };
    a.turnOffUnencrypted = [m] {
        if (m) m->setAllowUnencrypted(false);
    };
    a.quit = [m] {
        // A preview model has no service: nothing to quit.
        if (m && m->service()) m->service()->quitAfterUserRequest();
    };
    a.setPicture = [m](KGDisplayCapturePreset preset) {
        if (m) m->setPicture(preset);
    };
    a.setDisplayMode = [m](QELDisplayMode mode) {
        if (m) m->setDisplayMode(mode);
    };
    a.setSound = [m](QELSound sound) {
        if (m) m->setSound(sound);
    };
    a.setNightShift = [m](bool on) {
        if (m) tweak(*m, &KGDisplaySenderSession::setNightShiftEnabled, on);
    };
    a.setTrueTone = [m](bool on) {
        if (m) tweak(*m, &KGDisplaySenderSession::setTrueToneEnabled, on);
    };
    a.setBrightness = [m](double value) {
        if (m) m->setBrightness(value);
    };
    a.setVolume = [m](double value) {
        if (m) m->setVolume(value);
    };
    return a;
}

} // namespace lumivane
