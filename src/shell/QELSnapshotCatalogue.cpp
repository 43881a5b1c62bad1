#include "shell/QELSnapshotCatalogue.h"

#include "platform/UserDefaultsStores.h"
#include "shell/QELSnapshot.h"
#include "ui/main/QELAboutView.h"
#include "ui/main/QELMainView.h"

#include <QMenu>

#include <cstdio>
#include <map>
#include <system_error>
#include <unistd.h>

namespace lumivane::QELSnapshotCatalogue {

using S = QELSecurityState;
using Preview = QELSenderModel::Preview;

QELReceiver studio() {
    return {"preview", "Studio", "5120 × 2880", true, 5120, true};
}

QELReceiver office() {
    return {"preview-2", "Office", "5120 × 2880", false, std::nullopt, true};
}

QELReceiver den() {
    return {"preview-3", "Den", "5120 × 2880", false, std::nullopt, false};
}

QELPairedReceiver pairedA1() {
    return {"a1", "Studio", std::chrono::system_clock::from_time_t(1792368000)};
}

QELPairedReceiver pairedB2() {
    return {"b2", "Office", pairedA1().pairedAt - std::chrono::seconds(259200)};
}

namespace {

Preview stillPreview(QELPhase phase) {
    Preview p;
    p.phase = std::move(phase);
    p.sharingState = {true, true};
    return p;
}

void addMain(std::vector<Screen>& out, const char* key, QELPhase phase, bool firstConnection = false,
             VirtualDisplayReach reach = VirtualDisplayReach::pointerEnters) {
    Preview p = stillPreview(std::move(phase));
    p.firstConnection = firstConnection;
    p.displayReach = reach;
    out.push_back({key, Group::main, std::move(p)});
}

// The code note follows the key: a new code after a wrong one, or after one that expired.
void addPairing(std::vector<Screen>& out, const std::string& key, QELPhase phase,
                QELSecurityState security = S::none()) {
    Preview p = stillPreview(std::move(phase));
    p.security = std::move(security);
    if (key.starts_with("p04b"))
        p.codeNote = QELCodeNote::wrong;
    else if (key.starts_with("p05b"))
        p.codeNote = QELCodeNote::expired;
    out.push_back({key, Group::pairing, std::move(p)});
}

void addPane(std::vector<Screen>& out, const char* key, Pane pane, Preview p, bool opened = false) {
    Screen screen{key, Group::settings, std::move(p)};
    screen.pane = pane;
    screen.onlyIMacOpen = opened;
    out.push_back(std::move(screen));
}

void addMenu(std::vector<Screen>& out, const char* key, Preview p, bool submenus = false) {
    Screen screen{key, Group::menu, std::move(p)};
    screen.submenus = submenus;
    out.push_back(std::move(screen));
}

void mainScreens(std::vector<Screen>& out) {
    addMain(out, "1-permission", QELPhase::needsPermission());
    addMain(out, "2-searching", QELPhase::searching());
    addMain(out, "3-choose", QELPhase::choose({studio(), office()}));
    addMain(out, "4-ready", QELPhase::ready(studio()));
    {
        Preview p = stillPreview(QELPhase::ready(studio()));
        p.settingsSetAsideAs = "defaults.json.corrupt.1";
        out.push_back({"4b-ready-settings-set-aside", Group::main, std::move(p)});
    }
    addMain(out, "5-connecting", QELPhase::connecting(studio(), QELStage::preparing));
    addMain(out, "6a-first-connection", QELPhase::connected(studio()), true);
    addMain(out, "6b-connected", QELPhase::connected(studio()));
    addMain(out, "6c-connected-windows-only", QELPhase::connected(studio()), false,
            VirtualDisplayReach::windowsOnly);
    addMain(out, "6d-connected-separate-desktop", QELPhase::connected(studio()), false,
            VirtualDisplayReach::separateDesktop);
    addMain(out, "7-interrupted-retrying",
            QELPhase::interrupted(studio(), QELReason::cableOrReceiverGone, true));
    addMain(out, "8-interrupted", QELPhase::interrupted(studio(), QELReason::captureFailed, false));
    addMain(out, "8b-interrupted-cable",
            QELPhase::interrupted(studio(), QELReason::cableOrReceiverGone, false));
    addMain(out, "8c-own-desktop", QELPhase::receiverUsesOwnDesktop(studio()));
    addMain(out, "8d-not-thunderbolt-cable",
            QELPhase::interrupted(studio(), QELReason::notThunderboltCable, true));
}

void pairingScreens(std::vector<Screen>& out) {
    auto asks = [](const QELReceiver& receiver, QELSecurityState state) {
        return QELPhase::security(receiver, std::move(state));
    };
    addPairing(out, "p01-code", asks(studio(), S::needsCode(60, false)));
    addPairing(out, "p02-code-identity-changed", asks(studio(), S::needsCode(60, true)));
    addPairing(out, "p03-checking", asks(studio(), S::checkingCode()));
    addPairing(out, "p04-wrong-code", asks(studio(), S::wrongCode()));
    addPairing(out, "p04b-new-code-after-wrong", asks(studio(), S::needsCode(59, false)));
    addPairing(out, "p05-code-expired", asks(studio(), S::codeExpired()));
    addPairing(out, "p05b-new-code-after-expiry", asks(studio(), S::needsCode(59, false)));
    addPairing(out, "p06-locked", asks(studio(), S::locked(60)));
    addPairing(out, "p07-original-receiver", asks(den(), S::legacyReceiver(false)));
    addPairing(out, "p08-qel-1.0-receiver", asks(studio(), S::legacyReceiver(false)));
    addPairing(out, "p09-paired-before-now-unencrypted", asks(studio(), S::legacyReceiver(true)));
    addPairing(out, "p10-not-on-cable", asks(studio(), S::refused(QELSecurityRefusal::notOnCable)));
    addPairing(out, "p11-unencrypted-turned-off",
               asks(den(), S::refused(QELSecurityRefusal::unencryptedNotAllowed)));
    addPairing(out, "p12-imac-keychain", asks(studio(), S::refused(QELSecurityRefusal::receiverKeychain)));
    addPairing(out, "p13-connected-unencrypted", QELPhase::connected(den()), S::unencrypted());
}

void settingsScreens(std::vector<Screen>& out) {
    const Preview connected = stillPreview(QELPhase::connected(studio()));
    addPane(out, "s1-general", Pane::general, connected);
    Preview onlyIMac = connected;
    onlyIMac.builtInScreen = false;
    onlyIMac.sharingState = {false, std::nullopt};
    onlyIMac.inputRole = QELInputRole::iMacControlsMac;
    addPane(out, "s4-general-only-imac", Pane::general, onlyIMac);
    addPane(out, "s5-general-macbook", Pane::general, connected);
    addPane(out, "s5b-general-macbook-opened", Pane::general, connected, true);
    Preview miniature = connected;
    miniature.builtInScreen = false;
    miniature.sharingState = {true, std::nullopt};
    miniature.autoConnect = false;
    addPane(out, "s6-general-mac-mini", Pane::general, miniature);
    addPane(out, "s2-keyboard-mouse", Pane::input, connected);
    Preview inputOn = connected;
    inputOn.inputRole = QELInputRole::macControlsIMac;
    addPane(out, "s2b-keyboard-mouse-on", Pane::input, inputOn);
    addPane(out, "s3-advanced", Pane::advanced, connected);
    Preview paired = connected;
    paired.paired = {pairedA1(), pairedB2()};
    addPane(out, "s3b-advanced-paired", Pane::advanced, paired);
    Preview forgetFailed = connected;
    forgetFailed.paired = {pairedA1()};
    forgetFailed.forgetFailure = "Studio";
    addPane(out, "s3c-advanced-forget-failed", Pane::advanced, forgetFailed);
}

void menuScreens(std::vector<Screen>& out) {
    addMenu(out, "m1-menu-connected", stillPreview(QELPhase::connected(studio())), true);
    Preview unencrypted = stillPreview(QELPhase::connected(den()));
    unencrypted.security = S::unencrypted();
    addMenu(out, "m2-menu-connected-unencrypted", unencrypted);
    addMenu(out, "m3-menu-ready", stillPreview(QELPhase::ready(studio())));
    addMenu(out, "m4-menu-searching", stillPreview(QELPhase::searching()), true);
    addMenu(out, "m5-menu-choose", stillPreview(QELPhase::choose({studio(), office()})));
    addMenu(out, "m6-menu-code", stillPreview(QELPhase::security(studio(), S::needsCode(60, false))));
    addMenu(out, "m7-menu-interrupted",
            stillPreview(QELPhase::interrupted(studio(), QELReason::captureFailed, false)));
    addMenu(out, "m8-menu-connecting", stillPreview(QELPhase::connecting(studio(), QELStage::preparing)));
    addMenu(out, "m9-menu-own-desktop", stillPreview(QELPhase::receiverUsesOwnDesktop(studio())));
}

QELMainActions stillActions(QELSenderModel& model) {
    QELMainActions actions = QELMainActions::forModel(model);
    actions.openAbout = [] {};
    actions.showAdvancedSettings = [](bool) {};
    actions.openUrl = [](const QUrl&) {};
    return actions;
}

} // namespace

std::vector<Screen> screens() {
    std::vector<Screen> out;
    mainScreens(out);
    out.push_back({"9-about", Group::about, stillPreview(QELPhase::searching())});
    pairingScreens(out);
    settingsScreens(out);
    menuScreens(out);
    return out;
}

std::string fileName(bool zh, const std::string& key) {
    return std::string(zh ? "zh" : "en") + "-" + key + ".png";
}

Drawing::Drawing() = default;
Drawing::Drawing(Drawing&&) noexcept = default;
Drawing::~Drawing() {
    // The view refers to the menus and the model.
    view.reset();
}

Drawing draw(const Screen& screen, bool zh, std::shared_ptr<QELSenderModel> model) {
    QELSnapshot::applyAppearance();
    Drawing drawing;
    drawing.model = model ? std::move(model) : std::make_shared<QELSenderModel>(screen.preview);
    const QELStrings strings(zh);
    switch (screen.group) {
    case Group::main:
    case Group::pairing:
        drawing.windowTitle = QELStrings::appName;
        drawing.view = std::make_unique<QELMainView>(*drawing.model, strings, stillActions(*drawing.model));
        break;
    case Group::about: {
        QELAboutView::Sources sources = QELAboutView::Sources::standard();
        sources.openUrl = [](const QUrl&) {};
        sources.dismiss = nullptr;
        drawing.windowTitle = QString::fromStdString(strings.aboutApp());
        drawing.view = std::make_unique<QELAboutView>(strings, std::move(sources));
        break;
    }
    case Group::settings:
        drawPane(drawing, screen, zh);
        break;
    case Group::menu:
        drawMenu(drawing, screen, zh);
        break;
    }
    return drawing;
}

Outcome render(const std::filesystem::path& folder) {
    Outcome outcome;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder)) {
        outcome.problems.push_back("cannot make the snapshot folder " + folder.string() + ": " +
                                   (error ? error.message() : "something else is in the way"));
        return outcome;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        outcome.problems.push_back("cannot write into the snapshot folder " + folder.string());
        return outcome;
    }

    QELSnapshot::prepareApplication();
    // Settings the views read or write stay in memory for the run, never the person's.
    UserDefaults::setStandard(std::make_shared<MemoryUserDefaults>());
    const std::vector<Screen> all = screens();
    // A menu's model is made once and serves both languages.
    std::map<std::string, std::shared_ptr<QELSenderModel>> menuModels;
    for (const Screen& screen : all)
        if (screen.group == Group::menu)
            menuModels[screen.key] = std::make_shared<QELSenderModel>(screen.preview);
    for (const bool zh : {false, true}) {
        // The three plain panes show one model of their own per language.
        std::shared_ptr<QELSenderModel> paneModel;
        for (const Screen& screen : all) {
            std::shared_ptr<QELSenderModel> model;
            if (screen.group == Group::menu) model = menuModels[screen.key];
            if (screen.group == Group::settings && !screen.onlyIMacOpen &&
                (screen.key == "s1-general" || screen.key == "s2-keyboard-mouse" ||
                 screen.key == "s3-advanced")) {
                if (!paneModel) paneModel = std::make_shared<QELSenderModel>(screen.preview);
                model = paneModel;
            }
            Drawing drawing = draw(screen, zh, model);
            if (!drawing.view) continue;
            const QImage image = drawing.windowTitle.isEmpty()
                                     ? QELSnapshot::viewImage(*drawing.view)
                                     : QELSnapshot::windowImage(*drawing.view, drawing.windowTitle);
            const auto file = folder / fileName(zh, screen.key);
            if (QELSnapshot::writePng(image, file))
                outcome.written.push_back(file);
            else
                outcome.problems.push_back("cannot write " + file.string());
        }
    }
    return outcome;
}

namespace {

QtMessageHandler passOn = nullptr;

// Every view is laid out as a window of the offscreen platform, which says so for each one.
void quieter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("does not support propagateSizeHints")) return;
    if (passOn)
        passOn(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int run(const std::filesystem::path& folder) {
    passOn = qInstallMessageHandler(quieter);
    const Outcome outcome = render(folder);
    qInstallMessageHandler(passOn);
    for (const std::string& problem : outcome.problems)
        std::fprintf(stderr, "lumivane-sender: %s\n", problem.c_str());
    return outcome.problems.empty() ? 0 : 1;
}

} // namespace lumivane::QELSnapshotCatalogue
