#pragma once
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace lumivane {

// The console's type sizes and colours. Its cards use a finer scale than the main window:
// captions and footnotes under the body text, and large figures for titles and tiles.
namespace KGConsoleStyle {

enum class Text { caption, footnote, subheadline, body };

QFont font(Text text, bool semibold = false, bool monospaced = false);
// The system font at a size of its own (titles, tile values, levels).
QFont sized(int pixels, QFont::Weight weight);

// Card and chip fill and their hairline border, for the current appearance.
QColor fill();
QColor separator();
QColor secondaryText();
QColor primaryText();

// A plain-text label (values from receivers never become markup) in a style and colour.
QLabel* label(const QString& objectName, const QFont& font, bool secondary, QWidget* parent = nullptr);
void setSecondary(QLabel& label, bool secondary);
// Lets a person select and copy the label's text.
void makeSelectable(QLabel& label);

} // namespace KGConsoleStyle

} // namespace lumivane
