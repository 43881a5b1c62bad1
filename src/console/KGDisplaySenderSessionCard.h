#pragma once
#include "console/KGConsoleParts.h"
#include "console/KGConsoleSurfaces.h"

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
    // True from the settings button on; the settings sheet itself lives elsewhere.
    bool showingSessionSettings() const { return showingSessionSettings_; }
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
    bool refreshPending_ = false;

    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    QELConsoleStatusChip* chip_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* settings_ = nullptr;
    QPushButton* remove_ = nullptr;
    KGConsoleParts::Tile transport_, receiver_, picture_, telemetry_;
    SurfaceSubcard* levels_ = nullptr;
    KGConsoleParts::Level brightness_, volume_;
    QLabel* levelsHint_ = nullptr;
    QLabel* detailsHeading_ = nullptr;
    KGConsoleParts::InfoRow detailReceiver_, detailVirtualDisplay_, detailStream_, detailFPS_;
};

} // namespace lumivane
