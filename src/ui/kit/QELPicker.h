#pragma once
#include <QComboBox>

namespace lumivane {

// The program's picker: a combo box that takes the mouse wheel only once it has the keyboard
// focus. Unfocused, a wheel notch passes on to what holds it (a scrolling form or sheet), so
// scrolling past a picker never changes a setting or starts a connection. It is not given the
// focus by the wheel either; a click or Tab gives it.
class QELPicker : public QComboBox {
public:
    explicit QELPicker(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace lumivane
