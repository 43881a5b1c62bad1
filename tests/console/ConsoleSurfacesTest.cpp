// The console's cards and chip: full width with the content at the leading edge inside their
// padding, a subcard's content 16 + 14 in, and the chip's check that takes room only when shown.
#include "ConsoleTestKit.h"

#include "ui/kit/QELStatusChip.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace lumivane;
using namespace lumivane::testkit;

TEST(ConsoleSurfaces, CardsSpanTheWidthAndKeepTheirContentInsideThePadding) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new SurfaceCard;
    column->addWidget(card);
    auto* subcard = new SurfaceSubcard;
    card->content().addWidget(subcard);
    auto* text = new QLabel("short");
    subcard->content().addWidget(text);
    window.resize(400, 200);
    window.show();
    turn();

    EXPECT_EQ(card->width(), 400);
    EXPECT_EQ(subcard->geometry(), QRect(16, 16, 400 - 32, subcard->height()));
    EXPECT_EQ(text->mapTo(card, QPoint()), QPoint(16 + 14, 16 + 14));
    EXPECT_EQ(card->height(), subcard->height() + 32) << "the height follows the content";
}

TEST(ConsoleSurfaces, TheChipsCheckTakesRoomOnlyWhenHealthy) {
    QELConsoleStatusChip chip;
    chip.show();
    auto* check = child(chip, "chipCheck");
    auto* text = child<QLabel>(chip, "chipText");

    chip.setStatus("Idle", false);
    turn();
    EXPECT_FALSE(check->isVisible());
    EXPECT_EQ(text->x(), 10);
    const int plainWidth = chip.sizeHint().width();

    chip.setStatus("Idle", true);
    turn();
    EXPECT_TRUE(check->isVisible());
    EXPECT_EQ(check->x(), 10);
    EXPECT_EQ(text->x(), check->x() + check->width() + 5);
    EXPECT_EQ(chip.sizeHint().width(), plainWidth + check->width() + 5);

    // An empty line keeps the capsule and its padding.
    chip.setStatus("", false);
    turn();
    EXPECT_GE(chip.sizeHint().width(), 20);
    EXPECT_GE(chip.sizeHint().height(), text->fontMetrics().height() + 10);
}
