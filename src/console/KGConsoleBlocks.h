#pragma once
#include "ui/kit/QELCard.h"
#include "ui/kit/QELStatusChip.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace lumivane {

class KGConsoleModel;
struct KGConsoleOverview;

// The console's header: the program's icon, name and subtitle, the chip summing up every session
// and the local interfaces.
class KGConsoleHeaderCard final : public SurfaceCard {
    Q_OBJECT
public:
    static constexpr int kIconSize = 58;
    explicit KGConsoleHeaderCard(QWidget* parent = nullptr);
    void refresh(const KGConsoleOverview& overview);

private:
    QLabel* name_;
    QLabel* subtitle_;
    QELConsoleStatusChip* chip_;
    QLabel* interfaces_;
};

// The control deck: add a session, look for interfaces and receivers again, stop every session,
// and the local interfaces in a box a person can copy from.
class KGConsoleControlDeck final : public SurfaceCard {
    Q_OBJECT
public:
    explicit KGConsoleControlDeck(KGConsoleModel& model, QWidget* parent = nullptr);
    void refresh(const KGConsoleOverview& overview);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The buttons stand beside the heading where both fit, else under it.
    void placeButtons();

    QBoxLayout* top_;
    QHBoxLayout* buttons_;
    KGConsoleModel& model_;
    QLabel* heading_;
    QLabel* hint_;
    QPushButton* add_;
    QPushButton* refresh_;
    QPushButton* stopAll_;
    QLabel* boxTitle_;
    QLabel* interfaces_;
};

} // namespace lumivane
