#include "MenuTestKit.h"

#include <QCoreApplication>

namespace lumivane::testkit {

QELStatusMenuActions MenuRig::recording() {
    QELStatusMenuActions a;
    auto note = [this](std::string call) { calls.push_back(std::move(call)); };
    auto number = [](double v) { return QString::number(v).toStdString(); };
    a.showMain = [note] { note("showMain"); };
    a.showSettings = [note] { note("showSettings"); };
    a.updateOnOffer = [this] { return update; };
    a.openDownloadPage = [note] { note("openDownloadPage"); };
    a.connect = [note](const QELReceiver& r) { note("connect:" + r.id); };
    a.disconnect = [note] { note("disconnect"); };
    a.openDisplaySettings = [note] { note("openDisplaySettings"); };
    a.turnOffUnencrypted = [note] { note("turnOffUnencrypted"); };
    a.quit = [note] { note("quit"); };
    a.setPicture = [note](KGDisplayCapturePreset p) { note("picture:" + std::string(rawValue(p))); };
    a.setDisplayMode = [note](QELDisplayMode m) { note("mode:" + std::string(rawValue(m))); };
    a.setSound = [note](QELSound s) { note("sound:" + std::string(rawValue(s))); };
    a.setNightShift = [note](bool on) { note(std::string("nightShift:") + (on ? "on" : "off")); };
    a.setTrueTone = [note](bool on) { note(std::string("trueTone:") + (on ? "on" : "off")); };
    a.setBrightness = [note, number](double v) { note("brightness:" + number(v)); };
    a.setVolume = [note, number](double v) { note("volume:" + number(v)); };
    return a;
}

QELStatusMenu& MenuRig::make(bool overDBus) {
    QELStatusMenu::Options options;
    options.schedule = [this](QELMenuWork work) { scheduled.push_back(std::move(work)); };
    options.trayOnScreen = [this] { return trayOnScreen; };
    options.menuOverDBus = overDBus;
    options.darkPanel = [this] { return darkPanel; };
    menu = std::make_unique<QELStatusMenu>(model, recording(), std::move(options));
    return *menu;
}

QMenu& MenuRig::open() {
    QMenu& tray = *menu->menu();
    Q_EMIT tray.aboutToShow();
    return tray;
}

void MenuRig::close() {
    Q_EMIT menu->menu()->aboutToHide();
}

void MenuRig::runScheduled() {
    auto work = std::move(scheduled);
    scheduled.clear();
    for (auto& w : work)
        w();
}

std::vector<std::string> layout(const QMenu& menu) {
    std::vector<std::string> out;
    for (QAction* a : menu.actions())
        out.push_back(a->isSeparator() ? "|" : a->objectName().toStdString());
    return out;
}

QAction* item(const QMenu& menu, const QString& name) {
    for (QAction* a : menu.actions()) {
        if (a->objectName() == name) return a;
        if (a->menu())
            if (QAction* inner = item(*a->menu(), name)) return inner;
    }
    return nullptr;
}

QMenu* submenu(const QMenu& menu, const QString& name) {
    QAction* a = item(menu, name);
    return a ? a->menu() : nullptr;
}

void turn() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace lumivane::testkit
