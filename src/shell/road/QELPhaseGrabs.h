#pragma once
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>

class QWidget;

namespace lumivane {

class QELControlPositions;
class QELSenderModel;
class QELWindowRegistry;

// The road's record of the main window: each phase-key change (and its first showing) is saved in
// the folder as "<nn>-<key>.png" (QWidget::grab) and "<nn>-<key>.txt" (the window's visible
// texts, one a line), and QELControlPositions keeps "screen.txt" there for the driver. It writes
// nothing else and nowhere else.
class QELPhaseGrabs final : public QObject {
    Q_OBJECT
public:
    // Long enough for a phase view's fade out and in to end.
    static constexpr int kSettleMilliseconds = 300;

    // Made before any window, so it sees each change before the main view does.
    QELPhaseGrabs(QELSenderModel& model, QELWindowRegistry& windows, std::filesystem::path folder);
    ~QELPhaseGrabs() override;

    // The visible texts of a window, one a line, in the order of its widgets.
    static std::string visibleTexts(const QWidget& window);

private:
    void mainShown();
    void modelChanging();
    void check();
    void grab();
    QWidget* shownMainWindow() const;

    QELWindowRegistry& windows_;
    std::filesystem::path folder_;
    std::unique_ptr<QELControlPositions> positions_;
    QTimer settle_;
    std::string lastKey_;
    int count_ = 0;
};

} // namespace lumivane
