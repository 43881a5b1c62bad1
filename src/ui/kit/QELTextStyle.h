#pragma once
#include <QFont>

class QWidget;

namespace lumivane {

// Text styles in pixels, so sizes do not follow the screen's DPI setting differently per desktop.
enum class QELTextStyle { body, callout, headline, title2, title3, codeField };

QFont qelFont(QELTextStyle style);
void applyTextStyle(QWidget& widget, QELTextStyle style);

} // namespace lumivane
