#include "shell/QELScenes.h"

#include "model/QELTexts.h"
#include "shell/QELWindowReach.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace lumivane {

namespace {

constexpr const char* kProduct = "Lumivane";

} // namespace

QELScenes::Titles QELScenes::titles(KGDisplaySenderLanguage language) {
    const auto texts = QELTexts::englishOrChinese(language == KGDisplaySenderLanguage::chinese);
    Titles titles;
    titles.main = kProduct;
    titles.about = texts.utf8("shell.title.about");
    titles.console = texts.utf8("shell.title.console");
    titles.settings = texts.utf8("shell.title.settings");
    titles.quit = texts.utf8("shell.title.quit");
    return titles;
}

QELScenes::QELScenes(std::function<KGDisplaySenderLanguage()> language, std::function<void()> quit)
    : language_(std::move(language)), about_(new QAction(this)), quit_(new QAction(this)) {
    about_->setObjectName("aboutItem");
    quit_->setObjectName("quitItem");
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setShortcutContext(Qt::ApplicationShortcut);
    connect(about_, &QAction::triggered, this, [this] { open("about"); });
    connect(quit_, &QAction::triggered, this, [quit = std::move(quit)] {
        if (quit) quit();
    });
    retitle();
}

QELScenes::~QELScenes() {
    for (auto& [id, window] : windows_)
        delete window.data();
}

QWidget* QELScenes::existing(const std::string& id) const {
    const auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.data();
}

QWidget& QELScenes::window(const std::string& id) {
    if (QWidget* made = existing(id)) return *made;
    QWidget* made = make(id);
    windows_[id] = made;
    retitle();
    return *made;
}

QWidget* QELScenes::make(const std::string& id) {
    auto* window = new QWidget;
    window->setObjectName(QString::fromStdString(id));
    // Closing hides: the window and what its issue puts in it are kept for the next open.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    // Ctrl+Q and the other commands work from every window of the program.
    window->addAction(quit_);
    for (const auto& command : commands_)
        if (command) window->addAction(command);
    QWidget* content = content_ ? content_(id) : nullptr;
    if (content) {
        // The window takes the size of what it shows, and follows it.
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The console alone is resizable: it fills whatever width the window is given.
        if (id != "advanced") layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(content);
    }
    if (id == "main") {
        if (!content) window->setFixedSize(kMainWidth, kMainHeight);
        window->installEventFilter(this);
    } else if (id == "about") {
        if (!content) window->setFixedSize(kAboutWidth, kAboutHeight);
    } else if (id == "advanced") {
        window->setMinimumWidth(kConsoleMinimumWidth);
        window->resize(kConsoleDefaultSize, kConsoleDefaultSize);
    } else if (id == "settings") {
        window->setFixedWidth(kSettingsWidth);
        window->resize(kSettingsWidth, kSettingsHeight);
    }
    return window;
}

void QELScenes::open(const std::string& id) {
    QWidget& shown = window(id);
    if (placed_.insert(id).second) {
        // A window first opens at the centre of the main screen, where the person works, and not
        // wherever the window manager puts new windows: that may be the receiver's display.
        if (QLayout* layout = shown.layout()) layout->activate(); // its size before it shows
        QELWindowReach::openAtMainCentre(shown);
    } else {
        QELWindowReach::bringInReach(shown);
    }
    if (shown.isMinimized()) shown.setWindowState(shown.windowState() & ~Qt::WindowMinimized);
    shown.show();
    shown.raise();
    shown.activateWindow();
}

void QELScenes::addCommand(QAction& command) {
    commands_.push_back(&command);
    for (auto& [id, window] : windows_)
        if (window) window->addAction(&command);
}

void QELScenes::retitle() {
    const Titles now = titles(language_ ? language_() : KGDisplaySenderLanguage::english);
    about_->setText(QString::fromStdString(now.about));
    quit_->setText(QString::fromStdString(now.quit));
    const std::map<std::string, const std::string*> byId{
        {"main", &now.main}, {"about", &now.about}, {"advanced", &now.console}, {"settings", &now.settings}};
    for (auto& [id, window] : windows_)
        if (window) window->setWindowTitle(QString::fromStdString(*byId.at(id)));
}

bool QELScenes::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched == existing("main")) Q_EMIT mainShown();
    return QObject::eventFilter(watched, event);
}

} // namespace lumivane
