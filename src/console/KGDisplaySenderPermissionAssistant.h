#pragma once
#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

namespace lumivane {

class KGConsoleModel;
class QELSymbol;

// The console's sheet of what this computer lets the program do: read the X display, send input
// through it (XTEST), or on GNOME's Wayland have the compositor's screen cast and remote desktop;
// reach the sound server. Each row shows its real check and, when something is missing, the cause
// in plain words and a fix the person can follow (no settings program mends any of them); then
// Check Again, a relaunch (after every session's teardown) and Done. It keeps nothing of its own: the
// language, the checks and whether it shows are the model's, and each showing has them checked
// afresh. Window-modal over the console and transient for its window (a sheet, or on Wayland a
// dialog with a title bar: KGPermissionAssistantWindowKind.h); open it with open().
class KGDisplaySenderPermissionAssistant final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kPadding = 24;
    static constexpr int kSpacing = 18;

    explicit KGDisplaySenderPermissionAssistant(KGConsoleModel& model, QWidget* parent = nullptr);

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        QELSymbol* granted = nullptr;
        QELSymbol* missing = nullptr;
        QELSymbol* pending = nullptr;
        QLabel* title = nullptr;
        QLabel* state = nullptr;
        QLabel* fix = nullptr;
    };
    QWidget* buildRow(Row& row, const char* name);
    void scheduleRefresh();
    void fitHeight();

    KGConsoleModel& model_;
    bool refreshPending_ = false;
    QLabel* title_ = nullptr;
    QLabel* intro_ = nullptr;
    std::array<Row, 3> rows_;
    QPushButton* checkAgain_ = nullptr;
    QPushButton* restart_ = nullptr;
    QPushButton* done_ = nullptr;
};

} // namespace lumivane
