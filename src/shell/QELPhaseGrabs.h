#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>

class QWidget;

namespace lumivane {

class QELSenderModel;
class QELScreenMap;

// Test hook of the app's road: with LUMIVANE_PHASE_GRABS naming a folder, each phase-key change of
// the main window (and its first showing) is saved there as "<nn>-<key>.png" (QWidget::grab) and
// "<nn>-<key>.txt" (the window's visible texts, one a line), and QELScreenMap keeps "screen.txt"
// for the driver. It writes nothing else and nowhere else; without the variable it is not made.
class QELPhaseGrabs final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kVariable = "LUMIVANE_PHASE_GRABS";
    // Long enough for a phase view's fade out and in to end.
    static constexpr int kSettleMilliseconds = 300;

    // Null unless the variable names a folder (made if missing).
    static std::unique_ptr<QELPhaseGrabs> fromEnvironment(QELSenderModel& model);

    QELPhaseGrabs(QELSenderModel& model, std::filesystem::path folder);
    ~QELPhaseGrabs() override;

    // The main window came on screen.
    void mainShown();

    // The visible texts of a window, one a line, in the order of its widgets.
    static std::string visibleTexts(const QWidget& window);

private:
    void modelChanging();
    void check();
    void grab();

    QELSenderModel& model_;
    std::filesystem::path folder_;
    std::unique_ptr<QELScreenMap> map_;
    QTimer settle_;
    std::string lastKey_;
    int count_ = 0;
};

} // namespace lumivane
