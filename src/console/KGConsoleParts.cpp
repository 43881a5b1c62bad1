#include "console/KGConsoleParts.h"

#include "console/KGConsoleStyle.h"
#include "console/KGConsoleSurfaces.h"
#include "ui/kit/QELPhaseLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumivane::KGConsoleParts {

using KGConsoleStyle::Text;

QLabel* sectionHeading(const QString& objectName, QWidget* parent) {
    return KGConsoleStyle::label(objectName, KGConsoleStyle::font(Text::caption, true), true, parent);
}

Tile summaryTile(const QString& name, QWidget* parent) {
    Tile tile;
    tile.card = new SurfaceSubcard(parent);
    tile.card->setObjectName(name);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(8);
    stack->setContentsMargins(0, 0, 0, 0);
    tile.title = sectionHeading(name + "Title", tile.card);
    tile.value =
        KGConsoleStyle::label(name + "Value", KGConsoleStyle::sized(18, QFont::DemiBold), false, tile.card);
    tile.subtitle =
        KGConsoleStyle::label(name + "Subtitle", KGConsoleStyle::font(Text::footnote), true, tile.card);
    for (QLabel* label : {tile.value, tile.subtitle}) {
        label->setWordWrap(true);
        KGConsoleStyle::makeSelectable(*label);
    }
    stack->addWidget(tile.title);
    stack->addWidget(tile.value);
    stack->addWidget(tile.subtitle);
    // A tile beside a taller one keeps its lines at the top.
    stack->addStretch(1);
    tile.card->content().addLayout(stack);
    return tile;
}

InfoRow infoRow(const QString& name, QWidget* parent) {
    InfoRow info;
    info.row = new QWidget(parent);
    info.row->setObjectName(name);
    auto* row = new QHBoxLayout(info.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    info.label =
        KGConsoleStyle::label(name + "Label", KGConsoleStyle::font(Text::subheadline, true), true, info.row);
    info.label->setFixedWidth(kInfoLabelWidth);
    info.label->setWordWrap(true);
    info.value = KGConsoleStyle::label(name + "Value", KGConsoleStyle::font(Text::body), false, info.row);
    info.value->setWordWrap(true);
    qelSetWrappingPolicy(*info.value, QSizePolicy::Expanding, QSizePolicy::Preferred);
    KGConsoleStyle::makeSelectable(*info.value);
    row->addWidget(info.label, 0, Qt::AlignTop);
    row->addWidget(info.value, 1, Qt::AlignTop);
    return info;
}

Level level(const QString& name, QWidget* parent) {
    Level made;
    made.box = new QWidget(parent);
    made.box->setObjectName(name);
    auto* stack = new QVBoxLayout(made.box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    made.title = sectionHeading(name + "Title", made.box);
    // The system font's digits are all one width, so a changing level does not shift.
    made.value =
        KGConsoleStyle::label(name + "Value", KGConsoleStyle::sized(18, QFont::DemiBold), false, made.box);
    stack->addWidget(made.title);
    stack->addWidget(made.value);
    return made;
}

} // namespace lumivane::KGConsoleParts
