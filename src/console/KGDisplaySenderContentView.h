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
class KGDisplaySenderPermissionAssistant;
class KGDisplaySenderService;
class KGDisplaySenderSessionCard;

// The engine console: a scrolling column of the toolbar, the header, the control deck, one card
// per session in the service's order and the version line. It keeps nothing of its own: each
// change the service announces redraws it on the next turn of the event loop. Each showing looks
// for the local interfaces again and brings up the permission assistant while screen recording
// is not allowed; the assistant stays up while the service's flag is set.
class KGDisplaySenderContentView final : public QWidget {
    Q_OBJECT
public:
    // `openSettings` opens the program's settings window (the toolbar's Settings).
    KGDisplaySenderContentView(KGDisplaySenderService& service, std::function<void()> openSettings,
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
    void syncAssistant();
    void appeared();

    KGDisplaySenderService& service_;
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
