#pragma once
#include "model/QELStrings.h"
#include "support/KGDisplaySenderLanguage.h"
#include "ui/settings/QELSettingsNavigation.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace lumivane {

class QELAboutView;
class QELMainView;
class QELSenderModel;

// The program's windows: the main window ("main"), About ("about"), the engine console
// ("advanced") and the settings ("settings"), each made on first use with its content and titled
// in the engine's language; the About and Quit commands (Ctrl+Q quits anywhere) and the other
// commands every window answers; and the way code outside the windows (the status menu, a
// reopen, the phase views' buttons) brings them up. Main thread only.
class QELWindowRegistry final : public QObject {
    Q_OBJECT
public:
    struct Titles {
        std::string main;
        std::string about;
        std::string console;
        std::string settings;
        std::string quit;
    };
    static Titles titles(KGDisplaySenderLanguage language);

    // `language` is read each time titles are set; `quit` is the Quit command.
    QELWindowRegistry(std::function<KGDisplaySenderLanguage()> language, std::function<void()> quit);
    ~QELWindowRegistry() override;

    // What a window shows, made with the window (nothing: an empty frame of the window's size).
    void setContent(std::function<QWidget*(const std::string& id)> maker) { content_ = std::move(maker); }
    // The content of a window other than the main and About ones, in the language of `strings`.
    using OtherContent = std::function<QWidget*(const std::string& id, const QELStrings& strings)>;
    // The main and About windows show their views over `model` (which outlives them), in the
    // language of the model's texts, changing in place when the service's language changes;
    // the other windows show what `others` makes.
    void showViewsOf(QELSenderModel& model, OtherContent others = {});
    // Where the main window's menu button gets its items (the status menu); none: no button.
    void setMenuAdopter(std::function<void(QMenu&)> adopt) { adoptMenu_ = std::move(adopt); }

    // The window of an identifier ("main", "about", "advanced", "settings"), made when missing.
    QWidget& window(const std::string& id);
    QWidget* existing(const std::string& id) const;
    // Shows the window the way a fresh open does (and brings an open one to the front).
    void open(const std::string& id);

    QAction& aboutAction() const { return *about_; }
    QAction& quitAction() const { return *quit_; }
    // An action whose shortcut works from every window, made now or later (kept by its owner).
    void addCommand(QAction& command);
    // Sets every title again from the current language.
    void retitle();

    // A top-level window whose object name begins with "main".
    static bool isMainWindow(const QWidget& window);
    // The main or the settings window has come on screen at least once.
    bool anyWindowShown() const { return anyShown_; }
    // Brings the main window (or a new one) to the front, then checks at 0, 0.5, 1.0 and 1.5 s
    // that it became the active window, activating it again until it has. On Wayland, which
    // neither tells a program that its window was minimised nor lets it raise one, a main window
    // of a program that is not active is mapped anew, as a window that opens comes up on top.
    void showMain();
    // Chooses the pane when one is given, asks for the setup check only when `checkSetup` is true
    // (it never clears it), then shows the settings.
    void showSettings(std::optional<QELSettingsNavigation::Tab> tab, bool checkSetup);
    // Chains of checks still running (tests wait for them to end).
    int runningChecks() const { return runningChecks_; }

    static constexpr int kMainWidth = 440;
    static constexpr int kMainHeight = 360;
    static constexpr int kAboutWidth = 400;
    static constexpr int kAboutHeight = 320;
    static constexpr int kConsoleMinimumWidth = 540;
    static constexpr int kConsoleDefaultSize = 860;
    static constexpr int kSettingsWidth = 540;
    static constexpr int kSettingsHeight = 620;
    static constexpr int kLastCheck = 4;
    static constexpr int kRecheckMilliseconds = 500;

Q_SIGNALS:
    // The main window came on screen (each time).
    void mainShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* make(const std::string& id);
    QWidget* makeContent(const std::string& id);
    void followLanguage();
    void ensureMainIsKey(int attempt);
    void checkMainIsKey(int attempt);
    // The person's close of the main window where no tray shows the program: it minimises.
    bool minimisesInstead(QObject* watched, QEvent* event);

    std::function<KGDisplaySenderLanguage()> language_;
    std::function<QWidget*(const std::string& id)> content_;
    std::map<std::string, QPointer<QWidget>> windows_;
    QAction* about_;
    QAction* quit_;
    std::vector<QPointer<QAction>> commands_;
    std::set<std::string> placed_; // windows placed at their first opening
    bool anyShown_ = false;
    int runningChecks_ = 0;
    // The application's quit is closing every window: those closes go through.
    bool quitting_ = false;

    // The views over the model, when the windows show them.
    QELSenderModel* model_ = nullptr;
    OtherContent others_;
    QELStrings strings_{false};
    std::function<void(QMenu&)> adoptMenu_;
    QPointer<QELMainView> main_;
    QPointer<QELAboutView> aboutView_;
};

} // namespace lumivane
