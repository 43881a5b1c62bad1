#pragma once
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <string>

namespace lumivane {

inline QString qelText(const std::string& text) {
    return QString::fromStdString(text);
}

// A stack of items, top to bottom; buttons keep their own width at the leading edge.
QWidget* qelColumn(int spacing, std::initializer_list<QWidget*> items);
// A row of items, left to right, vertically centred, with the rest of the width left empty.
QWidget* qelRow(int spacing, std::initializer_list<QWidget*> items);

} // namespace lumivane
