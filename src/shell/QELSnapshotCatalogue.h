#pragma once
#include "model/QELSenderModel.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace lumivane {

class QELStatusMenu;

// The screens the snapshot option draws, with the still state each one shows, and the run that
// writes them: every screen in English, then every screen in Chinese, as "<en|zh>-<key>.png".
namespace QELSnapshotCatalogue {

enum class Group { main, about, pairing, settings, menu };
enum class Pane { general, input, advanced };

struct Screen {
    std::string key;
    Group group;
    QELSenderModel::Preview preview;
    // Settings panes.
    Pane pane = Pane::general;
    bool onlyIMacOpen = false;
    // Menus: the main menu followed by its items' submenus.
    bool submenus = false;
};

// The preview receivers and paired receivers the screens show.
QELReceiver studio();
QELReceiver office();
QELReceiver den();
QELPairedReceiver pairedA1();
QELPairedReceiver pairedB2();

// All screens, in the order they are drawn.
std::vector<Screen> screens();
// "en-4-ready.png", "zh-m3-menu-ready.png".
std::string fileName(bool zh, const std::string& key);

// One screen made ready to draw. The view refers to the model and menus kept here, so it goes first.
struct Drawing {
    std::shared_ptr<QELSenderModel> model;
    std::shared_ptr<QELStatusMenu> statusMenu;
    std::vector<std::unique_ptr<QMenu>> menus;
    // Drawn under a title bar with this title; empty: drawn alone.
    QString windowTitle;
    std::unique_ptr<QWidget> view;
    Drawing();
    Drawing(Drawing&&) noexcept;
    ~Drawing();
};
// The view of `screen` in a language, over `model` when given (else one made for it); no view
// when the screen cannot be drawn in this build.
Drawing draw(const Screen& screen, bool zh, std::shared_ptr<QELSenderModel> model = nullptr);
// The settings panes and the menu sheets.
void drawPane(Drawing& drawing, const Screen& screen, bool zh);
void drawMenu(Drawing& drawing, const Screen& screen, bool zh);

struct Outcome {
    std::vector<std::filesystem::path> written;
    // One line each, naming the path.
    std::vector<std::string> problems;
};
// Makes the folder (with its parents) and writes every screen into it, replacing files of the
// same names and leaving others alone. Uses its own in-memory settings, never the person's.
Outcome render(const std::filesystem::path& folder);
// The program's option: renders, tells the problems on standard error, and gives the exit status.
int run(const std::filesystem::path& folder);

} // namespace QELSnapshotCatalogue

} // namespace lumivane
