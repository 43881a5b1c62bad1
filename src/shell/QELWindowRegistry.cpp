#include "shell/QELWindowRegistry.h"

#include "model/QELSenderModel.h"
#include "model/QELTexts.h"
#include "service/KGDisplaySenderService.h"
#include "shell/QELWindowReach.h"
#include "support/QELLog.h"
#include "ui/main/QELAboutView.h"
#include "ui/main/QELMainView.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace lumivane {

namespace {

constexpr const char* kProduct = "Lumivane";

// Tells when the application's quit begins: every event of the program passes it.
class QuitWatch final : public QObject {
public:
    QuitWatch(QObject* parent, std::function<void()> began) : QObject(parent), began_(std::move(began)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) began_();
        return false;
    }

private:
    std::function<void()> began_;
};

} // namespace

QELWindowRegistry::Titles QELWindowRegistry::titles(KGDisplaySenderLanguage language) {
    const auto texts = QELTexts::englishOrChinese(language == KGDisplaySenderLanguage::chinese);
    Titles titles;
    titles.main = kProduct;
    titles.about = texts.utf8("shell.title.about");
    titles.console = texts.utf8("shell.title.console");
    titles.settings = texts.utf8("shell.title.settings");
    titles.quit = texts.utf8("shell.title.quit");
    return titles;
}

QELWindowRegistry::QELWindowRegistry(std::function<KGDisplaySenderLanguage()> language,
                                     std::function<void()> quit)
    : language_(std::move(language)), about_(new QAction(this)), quit_(new QAction(this)) {
    about_->setObjectName("aboutItem");
    quit_->setObjectName("quitItem");
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setShortcutContext(Qt::ApplicationShortcut);
    connect(about_, &QAction::triggered, this, [this] { open("about"); });
    connect(quit_, &QAction::triggered, this, [quit = std::move(quit)] {
        if (quit) quit();
    });
    if (auto* app = QCoreApplication::instance()) {
        // The application closes every window before it quits, and gives up quitting when one
        // stays open: the flag lasts that one event.
        app->installEventFilter(new QuitWatch(this, [this] {
            quitting_ = true;
            QTimer::singleShot(0, this, [this] { quitting_ = false; });
        }));
    }
    retitle();
}

QELWindowRegistry::~QELWindowRegistry() {
    for (auto& [id, window] : windows_)
        delete window.data();
}

void QELWindowRegistry::showViewsOf(QELSenderModel& model, OtherContent others) {
    model_ = &model;
    others_ = std::move(others);
    strings_ = model.strings();
    if (KGDisplaySenderService* service = model.service())
        connect(service, &KGDisplaySenderService::changed, this, &QELWindowRegistry::followLanguage);
    content_ = [this](const std::string& id) { return makeContent(id); };
}

QWidget* QELWindowRegistry::makeContent(const std::string& id) {
    strings_ = model_->strings();
    if (id == "main") {
        QELMainActions actions = QELMainActions::forModel(*model_);
        actions.openAbout = [this] { open("about"); };
        actions.showAdvancedSettings = [this](bool checkSetup) {
            showSettings(QELSettingsNavigation::Tab::advanced, checkSetup);
        };
        actions.adoptMenu = adoptMenu_;
        main_ = new QELMainView(*model_, strings_, std::move(actions));
        return main_;
    }
    if (id == "about") {
        aboutView_ = new QELAboutView(strings_, QELAboutView::Sources::standard());
        return aboutView_;
    }
    return others_ ? others_(id, strings_) : nullptr;
}

void QELWindowRegistry::followLanguage() {
    strings_ = model_->strings();
    if (main_ && main_->strings().zh != strings_.zh) main_->setStrings(strings_);
    if (aboutView_ && aboutView_->strings().zh != strings_.zh) aboutView_->setStrings(strings_);
}

QWidget* QELWindowRegistry::existing(const std::string& id) const {
    const auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.data();
}

QWidget& QELWindowRegistry::window(const std::string& id) {
    if (QWidget* made = existing(id)) return *made;
    QWidget* made = make(id);
    windows_[id] = made;
    retitle();
    return *made;
}

QWidget* QELWindowRegistry::make(const std::string& id) {
    auto* window = new QWidget;
    window->setObjectName(QString::fromStdString(id));
    // Closing hides: the window and what it shows are kept for the next open.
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
    if (id == "main" || id == "settings") window->installEventFilter(this);
    if (id == "main") {
        if (!content) window->setFixedSize(kMainWidth, kMainHeight);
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

void QELWindowRegistry::open(const std::string& id) {
    QWidget& shown = window(id);
    if (placed_.insert(id).second) {
        // A window first opens at the centre of the main screen, where the person works, and not
        // wherever the window manager puts new windows: that may be the receiver's display.
        if (QLayout* layout = shown.layout()) layout->activate(); // its size before it shows
        QELWindowReach::openAtMainCentre(shown);
    } else {
        QELWindowReach::bringInReach(shown);
    }
    QELWindowReach::showOnTop(shown);
}

void QELWindowRegistry::addCommand(QAction& command) {
    commands_.push_back(&command);
    for (auto& [id, window] : windows_)
        if (window) window->addAction(&command);
}

void QELWindowRegistry::retitle() {
    const Titles now = titles(language_ ? language_() : KGDisplaySenderLanguage::english);
    about_->setText(QString::fromStdString(now.about));
    quit_->setText(QString::fromStdString(now.quit));
    const std::map<std::string, const std::string*> byId{
        {"main", &now.main}, {"about", &now.about}, {"advanced", &now.console}, {"settings", &now.settings}};
    for (auto& [id, window] : windows_)
        if (window) window->setWindowTitle(QString::fromStdString(*byId.at(id)));
}

bool QELWindowRegistry::minimisesInstead(QObject* watched, QEvent* event) {
    // Closing hides a window; the main one, where no tray shows the program, would leave it
    // running (perhaps streaming) with nothing on screen: the person's close minimises it instead,
    // and it stays in the desktop's window list. Only the closes of the application's quit go
    // through: Wayland's compositor closes a window the way the program itself would, so the
    // person's close cannot be told by its being spontaneous.
    if (event->type() != QEvent::Close || quitting_ || watched != existing("main") || !model_ ||
        !model_->menuBarIconHidden())
        return false;
    event->ignore();
    QELLog::note("[qel] no tray host: closing the main window minimises it");
    existing("main")->showMinimized();
    return true;
}

bool QELWindowRegistry::eventFilter(QObject* watched, QEvent* event) {
    if (minimisesInstead(watched, event)) return true;
    if (event->type() == QEvent::Show) {
        if (watched == existing("main") || watched == existing("settings")) anyShown_ = true;
        if (watched == existing("main")) Q_EMIT mainShown();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lumivane
