#pragma once
#include "ui/kit/QELLabels.h"

#include <QString>
#include <QWidget>

#include <initializer_list>

class QLabel;

namespace lumivane {

// A stack of items, top to bottom; buttons keep their own width at the leading edge.
QWidget* qelColumn(int spacing, std::initializer_list<QWidget*> items);
// A row of items, left to right, vertically centred, with the rest of the width left empty.
QWidget* qelRow(int spacing, std::initializer_list<QWidget*> items);

// A label in a fixed column and a value that wraps onto as many lines as it needs, selectable.
// Children are named "<name>Label" and "<name>Value".
struct QELInfoRow {
    static constexpr int kLabelWidth = 138;
    QWidget* row = nullptr;
    QLabel* label = nullptr;
    QLabel* value = nullptr;
};
QELInfoRow qelInfoRow(const QString& name, QWidget* parent = nullptr);

// The labelled setting row: title on the left, the control on the right (at most 310 wide), the
// details line under both, wrapping as far as it needs.
class QELSettingRow final : public QWidget {
public:
    static constexpr int kControlWidth = 310;
    QELSettingRow(const QString& objectName, QWidget* control, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& details);
    QWidget* control() const { return control_; }

private:
    QLabel* title_;
    QLabel* details_;
    QWidget* control_;
};

} // namespace lumivane
