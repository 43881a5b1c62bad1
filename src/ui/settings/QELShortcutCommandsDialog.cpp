#include "ui/settings/QELShortcutCommandsDialog.h"

#include "intents/QELIntentCommands.h"
#include "model/QELDesktopWords.h"
#include "model/QELTexts.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELDialogParts.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lumivane {

namespace {
constexpr int kWidth = 720;
constexpr int kListHeight = 360;
} // namespace

QELShortcutCommandsDialog::QELShortcutCommandsDialog(KGDisplaySenderLanguage language,
                                                     bool keyboardSettingsOpened,
                                                     const QELDesktopPlaces& places, Copy copyText,
                                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName("shortcutCommands");
    const QELTexts text(language);
    setWindowTitle(text("sender.shortcuts.title"));
    setFixedWidth(kWidth);

    auto* stack = qelDialogColumn(*this);
    stack->addWidget(
        qelDialogLabel(text("sender.shortcuts.title"), "shortcutsTitle", QELTextStyle::headline, this));
    stack->addWidget(qelDialogLabel(keyboardSettingsOpened
                                        ? text("sender.shortcuts.intro_settings")
                                        : text(QELDesktopWords::shortcutsIntroNoSettings(places)),
                                    "shortcutsIntro", QELTextStyle::body, this));

    auto* list = new QWidget;
    list->setObjectName("shortcutList");
    auto* grid = new QGridLayout(list);
    grid->setContentsMargins(0, 0, 8, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (const auto& command : QELIntentCommands::all(text)) {
        const QString line = QString::fromStdString(command.line());
        grid->addWidget(qelDialogLabel(QString::fromStdString(command.title), "commandTitle",
                                       QELTextStyle::callout, list),
                        row, 0, 1, 2);
        // The whole command shows, wrapped, in a fixed-width font; it can be selected as well as copied.
        auto* field = qelDialogLabel(line, "command", QELTextStyle::callout, list);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The text styles are set in pixels or in points: the size is copied in its own unit.
        if (field->font().pixelSize() > 0)
            mono.setPixelSize(field->font().pixelSize());
        else
            mono.setPointSizeF(field->font().pointSizeF());
        field->setFont(mono);
        field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto* copy =
            qelButton(text("sender.shortcuts.copy"), "copyCommand", QELButtonKind::plain, false, list);
        connect(copy, &QPushButton::clicked, copy,
                [copy, line, copyText, copied = text("sender.shortcuts.copied")] {
                    if (copyText) copyText(line.toStdString());
                    copy->setText(qelButtonTitle(copied));
                });
        grid->addWidget(field, row + 1, 0);
        grid->addWidget(copy, row + 1, 1, Qt::AlignTop);
        row += 2;
    }
    grid->setColumnStretch(0, 1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("shortcutScroll");
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(kListHeight);
    stack->addWidget(scroll);

    qelDialogCloseButton(*this, *stack, text("sender.shortcuts.done"), "shortcutsDone");
}

QELShortcutCommandsDialog* QELShortcutCommandsDialog::show(KGDisplaySenderLanguage language,
                                                           bool keyboardSettingsOpened,
                                                           const QELDesktopPlaces& places, Copy copy,
                                                           QWidget* parent) {
    return qelOpenOwned(
        new QELShortcutCommandsDialog(language, keyboardSettingsOpened, places, std::move(copy), parent));
}

} // namespace lumivane
