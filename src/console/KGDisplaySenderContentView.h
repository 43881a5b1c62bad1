#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace lumivane {

class KGConsoleControlDeck;
class KGConsoleHeaderCard;
class KGConsoleModel;
class KGDisplaySenderPermissionAssistant;
class KGDisplaySenderSessionCard;

// The engine console: a scrolling column of the toolbar, the header, the control deck, one card
// per session in the model's order and the version line. It keeps nothing of its own: each
// change the model announces redraws it on the next turn of the event loop. Each showing tells the
// model, which looks for the local interfaces again and raises the permission assistant's flag
// while something is missing; the assistant stays up over the view's window while the flag is
// set and the view is shown (a flag raised before the window shows brings it with the showing).
class KGDisplaySenderContentView final : public QWidget {
    Q_OBJECT
public:
    // `openSettings` opens the program's settings window (the toolbar's Settings).
    KGDisplaySenderContentView(KGConsoleModel& model, std::function<void()> openSettings,
                               QWidget* parent = nullptr);
    ~KGDisplaySenderContentView() override;

    void refresh();
    // The session cards in the order shown.
    std::vector<KGDisplaySenderSessionCard*> cards() const;
    // The permission assistant while it is up.
    KGDisplaySenderPermissionAssistant* assistant() const;

    // "Version 1.0.1 (20261106121145)" in the language's words.
    static QString versionLine(const QString& label);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildToolbar();
    void scheduleRefresh();
    void syncCards();
    void syncAssistant(bool showing);

    KGConsoleModel& model_;
    std::function<void()> openSettings_;
    bool refreshPending_ = false;
    QScrollArea* scroll_ = nullptr;
    QToolButton* permissions_ = nullptr;
    QToolButton* settings_ = nullptr;
    KGConsoleHeaderCard* header_ = nullptr;
    KGConsoleControlDeck* deck_ = nullptr;
    QVBoxLayout* cardStack_ = nullptr;
    std::map<std::string, KGDisplaySenderSessionCard*> cards_;
    QLabel* version_ = nullptr;
    QPointer<KGDisplaySenderPermissionAssistant> assistant_;
};

} // namespace lumivane
