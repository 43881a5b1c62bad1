#pragma once
#include "model/QELReceiver.h"
#include "model/QELStrings.h"
#include "model/QELTexts.h"

#include <QUrl>

class QMenu;

#include <chrono>
#include <functional>
#include <string>

namespace lumivane {

class QELSenderModel;

// What the main window's views may do. `forModel` routes every operation to the sender model (and
// its service); the window helpers above this layer (settings, About, opening a folder) are handed
// in by the shell. Tests replace single members to record a press.
struct QELMainActions {
    std::function<void()> openAbout;
    // The settings on the Advanced pane; `checkSetup` asks that pane to run its setup check.
    std::function<void(bool checkSetup)> showAdvancedSettings;
    std::function<void(const QUrl&)> openUrl;
    // Gives `menu` the tray menu's items, built by the status menu, for the header's menu button
    // that shows where no tray shows the icon. Empty: no menu button.
    std::function<void(QMenu&)> adoptMenu;

    std::function<void()> requestScreenRecording;
    std::function<void()> restartAfterPermissionChange;
    std::function<void(const QELReceiver&)> connect;
    std::function<void(bool byPerson)> disconnect;
    std::function<void()> openDisplaySettings;
    std::function<void(bool)> setAllowUnencrypted;
    std::function<void(bool)> setLaunchAtLogin;
    std::function<void()> openLoginItemsSettings;
    std::function<void(const std::string&)> submitCode;
    std::function<void()> retrySecurely;
    std::function<void()> forgetThisIMac;
    std::function<void()> connectUnencrypted;

    static QELMainActions forModel(QELSenderModel& model);
};

// What every phase view is built from.
struct QELMainContext {
    QELSenderModel& model;
    QELStrings strings;
    QELMainActions actions;
    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };

    // The text for `key` in the window's language.
    QString text(std::string_view key, const KGLocalizationStore::Values& values = {}) const {
        return QELTexts::englishOrChinese(strings.zh)(key, values);
    }
};

} // namespace lumivane
