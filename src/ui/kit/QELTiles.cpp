#include "ui/kit/QELTiles.h"

#include "ui/kit/QELCard.h"
#include "ui/kit/QELElidingLabel.h"
#include "ui/kit/QELLabels.h"

#include <QVBoxLayout>

namespace lumivane {

using Role = QELPalette::Role;

QELSummaryTile qelSummaryTile(const QString& name, QWidget* parent) {
    QELSummaryTile tile;
    tile.card = new SurfaceSubcard(parent);
    tile.card->setObjectName(name);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(8);
    stack->setContentsMargins(0, 0, 0, 0);
    tile.title = qelSectionHeading(name + "Title", Role::muted, tile.card);
    tile.value = qelElidingLabel(name + "Value", qelFont(QELTextStyle::title3), Role::text, tile.card);
    tile.subtitle =
        qelElidingLabel(name + "Subtitle", qelFont(QELTextStyle::caption), Role::muted, tile.card);
    for (QLabel* label : {tile.value, tile.subtitle})
        qelMakeSelectable(*label);
    stack->addWidget(tile.title);
    stack->addWidget(tile.value);
    stack->addWidget(tile.subtitle);
    // A tile beside a taller one keeps its lines at the top.
    stack->addStretch(1);
    tile.card->content().addLayout(stack);
    return tile;
}

QELLevel qelLevel(const QString& name, QWidget* parent) {
    QELLevel made;
    made.box = new QWidget(parent);
    made.box->setObjectName(name);
    auto* stack = new QVBoxLayout(made.box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    made.title = qelSectionHeading(name + "Title", Role::muted, made.box);
    // The system font's digits are all one width, so a changing level does not shift.
    made.value = qelPlainLabel(name + "Value", qelFont(QELTextStyle::title3), Role::text, made.box);
    stack->addWidget(made.title);
    stack->addWidget(made.value);
    return made;
}

} // namespace lumivane
