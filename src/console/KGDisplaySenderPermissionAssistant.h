#pragma once
#include "platform/Permissions.h"

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

namespace lumivane {

class KGDisplaySenderService;
class QELSymbol;

// The console's sheet of the three privacy permissions: whether this program holds each, Allow
// for a missing one, the system's settings, a relaunch, and Done. It keeps nothing of its own:
// the language, the re-check counter and whether it shows are the service's, and each redraw
// asks the permissions afresh. Window-modal over the console; open it with open().
class KGDisplaySenderPermissionAssistant final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kPadding = 24;
    static constexpr int kSpacing = 18;

    explicit KGDisplaySenderPermissionAssistant(KGDisplaySenderService& service, QWidget* parent = nullptr);

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        Permissions::Kind kind;
        QELSymbol* granted = nullptr;
        QELSymbol* missing = nullptr;
        QLabel* title = nullptr;
        QLabel* grantedText = nullptr;
        QPushButton* allow = nullptr;
    };
    void buildRow(Row& row, const QString& name);
    void allow(Permissions::Kind kind);
    void scheduleRefresh();

    KGDisplaySenderService& service_;
    bool refreshPending_ = false;
    QLabel* title_ = nullptr;
    QLabel* intro_ = nullptr;
    std::array<Row, 3> rows_;
    QPushButton* openSettings_ = nullptr;
    QPushButton* restart_ = nullptr;
    QPushButton* done_ = nullptr;
};

} // namespace lumivane
