#pragma once
#include <QString>

class QLabel;
class QWidget;

namespace lumivane {

class SurfaceSubcard;

// Pieces the console's blocks are built from.
namespace KGConsoleParts {

// A caption, semibold, in the secondary colour.
QLabel* sectionHeading(const QString& objectName, QWidget* parent = nullptr);

// A summary tile: a heading, a large value and a small line under it, both selectable and
// wrapping in full. Children are named "<name>Title", "<name>Value" and "<name>Subtitle".
struct Tile {
    SurfaceSubcard* card = nullptr;
    QLabel* title = nullptr;
    QLabel* value = nullptr;
    QLabel* subtitle = nullptr;
};
Tile summaryTile(const QString& name, QWidget* parent = nullptr);

// A label in a fixed column and a value that wraps onto as many lines as it needs.
struct InfoRow {
    QWidget* row = nullptr;
    QLabel* label = nullptr;
    QLabel* value = nullptr;
};
inline constexpr int kInfoLabelWidth = 138;
InfoRow infoRow(const QString& name, QWidget* parent = nullptr);

// A level: its heading and a whole percentage in large digits.
struct Level {
    QWidget* box = nullptr;
    QLabel* title = nullptr;
    QLabel* value = nullptr;
};
Level level(const QString& name, QWidget* parent = nullptr);

} // namespace KGConsoleParts

} // namespace lumivane
