#pragma once
#include <QComboBox>
#include <QStyleOptionComboBox>

namespace lumivane {

// The program's picker: a combo box that takes the mouse wheel only once it has the keyboard
// focus. Unfocused, a wheel notch passes on to what holds it (a scrolling form or sheet), so
// scrolling past a picker never changes a setting or starts a connection. It is not given the
// focus by the wheel either; a click or Tab gives it. A choice wider than the box ends in "…"
// instead of being cut off mid-letter; the open list shows it whole.
class QELPicker : public QComboBox {
public:
    explicit QELPicker(QWidget* parent = nullptr);

    // The current choice as the closed box shows it: whole, or shortened to fit with "…".
    QString shownText() const;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the closed box draws: the style's option, its choice shortened to the room it has.
    QStyleOptionComboBox shownOption() const;
};

} // namespace lumivane
