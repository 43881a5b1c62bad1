#pragma once
#include "model/QELReceiver.h"
#include "model/QELStoredChoices.h"
#include "support/KGDisplayCapturePreset.h"

#include <functional>
#include <optional>
#include <string>

namespace lumivane {

class QELSenderModel;

// What the status menu's items may do. `forModel` routes the model's operations to the sender
// model (and its service) and leaves the window and update work empty; the shell hands those in
// (the windows, the update check sit above this layer). Tests replace single members to record.
struct QELStatusMenuActions {
    std::function<void()> showMain;
    // The settings on the pane they last showed, without a setup check.
    std::function<void()> showSettings;
    // The version of the release on offer, if any.
    std::function<std::optional<std::string>()> updateOnOffer;
    std::function<void()> openDownloadPage;

    std::function<void(const QELReceiver&)> connect;
    std::function<void()> disconnect;
    std::function<void()> openDisplaySettings;
    std::function<void()> turnOffUnencrypted;
    std::function<void()> quit;

    // Picture and sound.
    std::function<void(KGDisplayCapturePreset)> setPicture;
    std::function<void(QELDisplayMode)> setDisplayMode;
    std::function<void(QELSound)> setSound;
    // Turn the receiver's Night Shift or True Tone to the given state.
    std::function<void(bool)> setNightShift;
    std::function<void(bool)> setTrueTone;
    std::function<void(double)> setBrightness;
    std::function<void(double)> setVolume;

    static QELStatusMenuActions forModel(QELSenderModel& model);
};

} // namespace lumivane
