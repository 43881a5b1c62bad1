#pragma once
#include "ui/kit/QELPalette.h"

#include <QFrame>
#include <QMargins>

class QLabel;
class QPainter;
class QVBoxLayout;

namespace lumivane {

// How a card is drawn: its corner, fill, edge and the room around its content. Every colour is a
// palette role.
struct QELCardLook {
    // A radius below zero makes a capsule: half the shape's height.
    static constexpr qreal kCapsule = -1;
    enum class Edge {
        none,
        // A hairline whose outer side is the card's edge, over a fill that reaches the edge.
        inner,
        // A one-pixel line centred half a pixel in, the fill inside it.
        outline,
    };

    qreal radius;
    QELPalette::Role fill;
    Edge edge;
    QELPalette::Role edgeColor;
    qreal edgeWidth;
    QMargins padding;
    int spacing;
    // Takes all the width it is given (the console's cards), rather than what its content asks.
    bool fillsWidth;
};

// Fills and edges `rect` as `look` says.
void qelPaintCard(QPainter& painter, const QRectF& rect, const QELCardLook& look);

// A rounded card that frames what is put into `content()`, a vertical stack. It spans the width it
// is given and keeps its content at the leading edge.
class QELCard : public QFrame {
    Q_OBJECT
public:
    enum class Variant {
        // The console's cards: a block (header, control deck, session) and a box inside one (a
        // tile, the levels, the details); the status capsule.
        block,
        blockInset,
        chip,
        // The session sheet's section and a group inside one.
        section,
        sectionInset,
        // The settings form's group of rows.
        grouped,
        // A floating capsule over a view (the reconnect notice), a small label's capsule.
        floating,
        badge,
        // A warning's tinted box.
        warning,
        // One choice in a list of them (a receiver to use).
        listRow,
    };

    explicit QELCard(Variant variant, QWidget* parent = nullptr);
    static const QELCardLook& look(Variant variant);

    Variant variant() const { return variant_; }
    QVBoxLayout& content() const { return *content_; }
    // The room around the content on the leading and trailing sides.
    int padding() const { return look(variant_).padding.left(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Variant variant_;
    QVBoxLayout* content_;
};

// The console's outer card of one block.
class SurfaceCard : public QELCard {
    Q_OBJECT
public:
    explicit SurfaceCard(QWidget* parent = nullptr) : QELCard(Variant::block, parent) {}
};

// The console's inner card inside a block.
class SurfaceSubcard : public QELCard {
    Q_OBJECT
public:
    explicit SurfaceSubcard(QWidget* parent = nullptr) : QELCard(Variant::blockInset, parent) {}
};

// A card with a small secondary title above its rows (a section of the session sheet).
class QELSectionCard final : public QELCard {
    Q_OBJECT
public:
    explicit QELSectionCard(const QString& objectName, QWidget* parent = nullptr);
    void setTitle(const QString& title);

private:
    QLabel* title_;
};

} // namespace lumivane
