#pragma once
#include "ui/kit/QELCard.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELStatusChip.h"
#include "ui/kit/QELTiles.h"

#include <QPointer>

#include <string>

class QLabel;
class QPushButton;

namespace lumivane {

class KGConsoleModel;
class QELElidingLabel;
struct KGConsoleSession;

// The console's picture of one display session: title, status line and chip; connect or stop,
// settings and remove; the transport, receiver, picture and telemetry tiles; the receiver's
// brightness and volume while connected; and the session's details. It only shows, but for its
// three buttons, which call the model. The console redraws it on the turn after each change of
// the model, so a click never tears the card down under itself.
class KGDisplaySenderSessionCard final : public SurfaceCard {
    Q_OBJECT
public:
    KGDisplaySenderSessionCard(KGConsoleModel& model, std::string sessionID, QWidget* parent = nullptr);

    const std::string& sessionID() const { return sessionID_; }
    // True while the session's settings sheet is up.
    bool showingSessionSettings() const { return showingSessionSettings_; }
    QWidget* settingsSheet() const { return settingsSheet_; }
    // Re-reads its session from the model.
    void refresh();
    // Shows `session`, one of `sessionCount`.
    void showSession(const KGConsoleSession& session, size_t sessionCount);

private:
    void build();
    void buildTopBar(QVBoxLayout& stack);
    void buildLevels(QVBoxLayout& stack);
    void buildDetails(QVBoxLayout& stack);
    void openSettings();

    KGConsoleModel& model_;
    std::string sessionID_;
    bool showingSessionSettings_ = false;
    QPointer<QWidget> settingsSheet_;

    QLabel* title_ = nullptr;
    QELElidingLabel* status_ = nullptr;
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
