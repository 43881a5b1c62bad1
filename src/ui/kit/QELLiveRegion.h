#pragma once
#include <QLabel>

namespace lumivane {

// Tells assistive tools a short text, the way a live region does: a label that takes no room and
// whose new text is sent as a NameChanged event. (Qt 6.4 has no announcement event.)
class QELLiveRegion : public QLabel {
    Q_OBJECT
public:
    explicit QELLiveRegion(QWidget* parent = nullptr);
    void announce(const QString& text);
    // Takes the text without saying it: what a tool reads when it looks, before any change.
    void hold(const QString& text);

Q_SIGNALS:
    void announced(const QString& text);
};

} // namespace lumivane
