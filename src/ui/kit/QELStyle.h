#pragma once
#include <QProxyStyle>

namespace lumivane {

// Fusion, with unchecked check boxes and radio buttons outlined in the muted text colour: Fusion
// outlines them in a shade of the window colour, which nearly vanishes on a dark window.
class QELStyle final : public QProxyStyle {
public:
    QELStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace lumivane
