#pragma once
#include "ui/kit/QELLabels.h"
#include "ui/kit/QELTextStyle.h"

#include <QLabel>
#include <QWidget>

#include <vector>

namespace lumivane {

// An explanatory paragraph in the secondary colour; it wraps and is never cut short.
class QELPhaseText : public QLabel {
    Q_OBJECT
public:
    explicit QELPhaseText(const QString& text, QWidget* parent = nullptr);
};

// A small spinner and a line of text, for work under way; one item for assistive tools.
class QELProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit QELProgressLine(const QString& text, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);

private:
    QLabel* label_;
};

// A warning or remark: a small orange symbol and text that wraps; one item for assistive tools.
class QELNote : public QWidget {
    Q_OBJECT
public:
    QELNote(const QString& text, const QString& symbol, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);

private:
    QLabel* label_;
};

// The frame of a phase: a 40-pixel symbol band (symbol on its bottom edge), the title row with an
// optional spinner, the detail, then the actions 16 pixels below. Empty slots take no room.
class QELPhaseLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSymbolBand = 40;
    static constexpr int kOuterSpacing = 16;
    static constexpr int kHeadSpacing = 6;

    struct Content {
        QString title;
        bool busy = false;
        QWidget* symbol = nullptr;
        std::vector<QWidget*> detail;
        QWidget* actions = nullptr;
    };

    explicit QELPhaseLayout(Content content, QWidget* parent = nullptr);

    QLabel& title() const { return *title_; }
    void setTitle(const QString& title);

private:
    QLabel* title_;
};

} // namespace lumivane
