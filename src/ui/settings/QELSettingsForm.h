#pragma once
#include "model/QELStrings.h"

#include <QScrollArea>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace lumivane {

// The grouped form the settings panes are made of. A section is a card with an optional header
// above it; its rows are separated by thin lines, drawn only between rows that show, so a row the
// data hides leaves no gap.
class QELFormSection : public QWidget {
    Q_OBJECT
public:
    // A row widget with this property set true keeps its layout's margins.
    static constexpr const char* kKeepMargins = "qelKeepMargins";

    explicit QELFormSection(const QString& header = {}, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    void insertRow(int index, QWidget* row);
    // Takes out and deletes the rows from `first` on, or the `count` rows from `first`.
    void removeRowsFrom(int first);
    void removeRows(int first, int count);
    int rowCount() const;
    QLabel* header() const { return header_; }

private:
    QLabel* header_ = nullptr;
    QWidget* card_;
    QVBoxLayout* rows_;
};

// A switch at a row's trailing edge; the row's title names it for assistive tools.
QCheckBox* qelRowSwitch(const char* objectName, const QString& title);

// A row: its title (wrapping) and an optional secondary line below it, the control at the trailing
// edge. `title` may be any widget, e.g. a title with a badge beside it.
QWidget* qelFormRow(QWidget* title, const QString& secondary, QWidget* control);
QWidget* qelFormRow(const QString& title, const QString& secondary, QWidget* control);
// The title label of a row: plain text that wraps.
QLabel* qelFormTitle(const QString& text);
// A secondary line in the callout size and the muted colour.
QLabel* qelFormNote(const QString& text);

// A settings pane: a fixed 540 wide and `height` high, its sections in a column that scrolls when
// it does not fit.
class QELSettingsPane : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kWidth = 540;

    QELSettingsPane(int height, QWidget* parent = nullptr);
    QVBoxLayout& column() const { return *column_; }
    // Ends the column: the sections keep to the top.
    void finish();

private:
    QVBoxLayout* column_;
};

} // namespace lumivane
