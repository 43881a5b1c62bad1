#pragma once
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace lumivane {

// The sheet's rounded surfaces, drawn like the console's: the outer card of a section and the
// inner card of a group inside one.
class KGSheetCard : public QFrame {
public:
    enum class Kind { card, subcard };
    explicit KGSheetCard(Kind kind, QWidget* parent = nullptr);
    // Children go here, 12 apart.
    QVBoxLayout& content() const { return *content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QVBoxLayout* content_;
};

// One section: a card with a small secondary title above its rows.
class KGSheetSection final : public KGSheetCard {
public:
    KGSheetSection(const QString& objectName, QWidget* parent = nullptr);
    void setTitle(const QString& title) { title_->setText(title); }

private:
    QLabel* title_;
};

// The labelled row: title on the left, the control on the right (at most 310 wide), the details
// line under both, wrapping as far as it needs.
class KGSheetRow final : public QWidget {
public:
    static constexpr int kControlWidth = 310;
    KGSheetRow(const QString& objectName, QWidget* control, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& details);
    QWidget* control() const { return control_; }

private:
    QLabel* title_;
    QLabel* details_;
    QWidget* control_;
};

// A value the person can read and copy but not edit here.
QLabel* readOnlyValue(const QString& objectName, QWidget* parent = nullptr);
// Plain text that wraps, in the secondary colour at footnote size.
QLabel* footnote(const QString& objectName, QWidget* parent = nullptr);
QLabel* plainLabel(const QString& objectName, int pixelSize, bool semibold, bool secondary,
                   QWidget* parent = nullptr);
QFrame* divider(QWidget* parent = nullptr);

// The small state pictures of the diagnostics and the warning cards, drawn in their colours.
class KGStateSymbol final : public QWidget {
public:
    enum class Kind { passed, attention, pending };
    explicit KGStateSymbol(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

} // namespace lumivane
