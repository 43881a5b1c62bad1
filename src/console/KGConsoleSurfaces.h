#pragma once
#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace lumivane {

class QELSymbol;

// The console's framed blocks: a rounded, lightly filled card with a hairline border that always
// spans the width it is given and keeps its content at the leading edge. The content goes into
// `content()`, a vertical stack that adds no spacing of its own.
class KGSurface : public QFrame {
    Q_OBJECT
public:
    QVBoxLayout& content() const { return *content_; }
    int padding() const { return padding_; }
    int radius() const { return radius_; }

protected:
    KGSurface(int padding, int radius, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    int padding_;
    int radius_;
    QVBoxLayout* content_;
};

// The outer card of one block: the header, the control deck, a session.
class SurfaceCard : public KGSurface {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    static constexpr int kRadius = 18;
    explicit SurfaceCard(QWidget* parent = nullptr) : KGSurface(kPadding, kRadius, parent) {}
};

// The inner card inside a block: a tile, the levels, the details, the interfaces box.
class SurfaceSubcard : public KGSurface {
    Q_OBJECT
public:
    static constexpr int kPadding = 14;
    static constexpr int kRadius = 14;
    explicit SurfaceSubcard(QWidget* parent = nullptr) : KGSurface(kPadding, kRadius, parent) {}
};

// A capsule stating one status line; a healthy state leads with a green check. The text is shown
// as it is given (already translated), never as markup.
class QELConsoleStatusChip : public QWidget {
    Q_OBJECT
public:
    explicit QELConsoleStatusChip(QWidget* parent = nullptr);

    void setStatus(const QString& text, bool healthy);
    QString text() const;
    bool healthy() const { return healthy_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QELSymbol* check_;
    QLabel* label_;
    bool healthy_ = false;
};

} // namespace lumivane
