#pragma once
#include "support/KGDisplaySenderLanguage.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class QAction;
class QWidget;

namespace lumivane {

// What the application shows: the main window ("main"), the About window ("about"), the engine
// console ("advanced") and the settings, each made on first use, with their titles in the
// engine's language; and the About and Quit commands (Ctrl+Q quits anywhere in the program).
// Their contents are the windows' own; these are the frames they live in. Main thread only.
class QELScenes final : public QObject {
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
    QELScenes(std::function<KGDisplaySenderLanguage()> language, std::function<void()> quit);
    ~QELScenes() override;

    // The window of an identifier ("main", "about", "advanced", "settings"), made when missing.
    QWidget& window(const std::string& id);
    QWidget* existing(const std::string& id) const;
    // Shows the window the way a fresh open does (and brings an open one to the front).
    void open(const std::string& id);

    QAction& aboutAction() const { return *about_; }
    QAction& quitAction() const { return *quit_; }
    // An action whose shortcut works from every window, made now or later (kept by its owner).
    void addCommand(QAction& command);

    // What a window shows, made with the window (nothing: an empty frame of the window's size).
    void setContent(std::function<QWidget*(const std::string& id)> maker) { content_ = std::move(maker); }

    // Sets every title again from the current language.
    void retitle();

    static constexpr int kMainWidth = 440;
    static constexpr int kMainHeight = 360;
    static constexpr int kAboutWidth = 400;
    static constexpr int kAboutHeight = 320;
    static constexpr int kConsoleMinimumWidth = 540;
    static constexpr int kConsoleDefaultSize = 860;
    static constexpr int kSettingsWidth = 540;
    static constexpr int kSettingsHeight = 620;

Q_SIGNALS:
    // The main window came on screen (each time).
    void mainShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* make(const std::string& id);

    std::function<KGDisplaySenderLanguage()> language_;
    std::function<QWidget*(const std::string& id)> content_;
    std::map<std::string, QPointer<QWidget>> windows_;
    QAction* about_;
    QAction* quit_;
    std::vector<QPointer<QAction>> commands_;
    std::set<std::string> placed_; // windows placed at their first opening
};

} // namespace lumivane
