#pragma once
#include <QString>

class QLabel;
class QWidget;

namespace lumivane {

class QELElidingLabel;
class SurfaceSubcard;

// A summary tile: a heading, a large value and a small line under it, both selectable and
// wrapping in full, but for a word longer than the tile is wide (an address typed whole), which
// is shortened to fit. Children are named "<name>Title", "<name>Value" and "<name>Subtitle".
struct QELSummaryTile {
    SurfaceSubcard* card = nullptr;
    QLabel* title = nullptr;
    QELElidingLabel* value = nullptr;
    QELElidingLabel* subtitle = nullptr;
};
QELSummaryTile qelSummaryTile(const QString& name, QWidget* parent = nullptr);

// A level: its heading and a whole percentage in large digits.
struct QELLevel {
    QWidget* box = nullptr;
    QLabel* title = nullptr;
    QLabel* value = nullptr;
};
QELLevel qelLevel(const QString& name, QWidget* parent = nullptr);

} // namespace lumivane
