#pragma once
#include "ui/kit/QELCard.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELStatusChip.h"
#include "ui/kit/QELTiles.h"

#include <QPointer>

#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace lumivane {

class KGDisplaySenderService;
class KGDisplaySenderSession;

// The console's picture of one display session: title, status line and chip; connect or stop,
// settings and remove; the transport, receiver, picture and telemetry tiles; the receiver's
// brightness and volume while connected; and the session's details. It only shows, but for its
// three buttons. Every change of the service, the session or its frame rate redraws it on the
// next turn of the event loop, so a click never tears the card down under itself.
class KGDisplaySenderSessionCard final : public SurfaceCard {
    Q_OBJECT
public:
    KGDisplaySenderSessionCard(KGDisplaySenderService& service,
                               const std::shared_ptr<KGDisplaySenderSession>& session,
                               QWidget* parent = nullptr);

    const std::string& sessionID() const { return sessionID_; }
    // True while the session's settings sheet is up.
    bool showingSessionSettings() const { return showingSessionSettings_; }
    QWidget* settingsSheet() const { return settingsSheet_; }
    void refresh();

private:
    void build();
    void buildTopBar(QVBoxLayout& stack);
    void buildLevels(QVBoxLayout& stack);
    void buildDetails(QVBoxLayout& stack);
    void scheduleRefresh();
    void connectOrStop();
    void openSettings();
    void remove();

    KGDisplaySenderService& service_;
    std::weak_ptr<KGDisplaySenderSession> session_;
    std::string sessionID_;
    bool showingSessionSettings_ = false;
    QPointer<QWidget> settingsSheet_;
    bool refreshPending_ = false;

    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    QELConsoleStatusChip* chip_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* settings_ = nullptr;
    QPushButton* remove_ = nullptr;
    QELSummaryTile transport_, receiver_, picture_, telemetry_;
    SurfaceSubcard* levels_ = nullptr;
    QELLevel brightness_, volume_;
    QLabel* levelsHint_ = nullptr;
    QLabel* detailsHeading_ = nullptr;
    QELInfoRow detailReceiver_, detailVirtualDisplay_, detailStream_, detailFPS_;
};

} // namespace lumivane
