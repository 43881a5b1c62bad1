#include "ui/hud/QELBrightnessHUDDisplayOptions.h"

#include <QProcess>
#include <QStandardPaths>

#include <optional>

namespace lumivane {

namespace {

// One boolean key through the desktop's own settings tool; absent when it does not answer.
std::optional<bool> gsettingsFlag(const QString& program, const QString& schema, const QString& key) {
    QProcess process;
    process.start(program, {"get", schema, key});
    if (!process.waitForFinished(1000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    const QString answer = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (answer == "true") return true;
    if (answer == "false") return false;
    return std::nullopt;
}

} // namespace

QELBrightnessHUDDisplayOptions QELBrightnessHUDDisplayOptions::fromDesktop() {
    QELBrightnessHUDDisplayOptions options;
    const QString program = QStandardPaths::findExecutable("gsettings");
    if (program.isEmpty()) return options;
    if (const auto animations = gsettingsFlag(program, "org.gnome.desktop.interface", "enable-animations"))
        options.reduceMotion = !*animations;
    if (const auto contrast = gsettingsFlag(program, "org.gnome.desktop.a11y.interface", "high-contrast"))
        options.increaseContrast = *contrast;
    return options;
}

} // namespace lumivane
