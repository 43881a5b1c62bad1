#pragma once
#include <QLabel>

namespace lumivane {

// The small capsule beside an experimental option: its text, semibold and small, in the secondary
// colour on a faint capsule.
class ExperimentalBadge final : public QLabel {
    Q_OBJECT
public:
    explicit ExperimentalBadge(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A row title on one line with a badge 6 to its right.
QWidget* qelTitleWithBadge(const QString& title, const QString& badge);

} // namespace lumivane
