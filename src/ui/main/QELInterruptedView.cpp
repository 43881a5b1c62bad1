// The interrupted and own-desktop views.
#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELMainKit.h"
#include "ui/main/QELPhasePage.h"

#include <QPushButton>

namespace lumivane {

QWidget* qelInterruptedView(const QELMainContext& c, const QELPhase& phase) {
    const bool retrying = phase.retrying();
    std::vector<QWidget*> detail{new QELPhaseText(
        qelText(c.strings.interruptedHint(phase.reason(), retrying, c.model.connectsOverNetwork())))};
    if (retrying) detail.push_back(new QELProgressLine(c.text("main.interrupted.trying_again")));

    QPushButton* first = nullptr;
    bool firstIsCancel = false;
    if (retrying) {
        first = qelButton(c.text("main.interrupted.stop"), "stop", QELButtonKind::plain, true);
        QObject::connect(first, &QPushButton::clicked, [a = c.actions] { a.disconnect(true); });
        firstIsCancel = true;
    } else if (phase.receiver()) {
        first = qelButton(c.text("main.interrupted.try_again"), "tryAgain", QELButtonKind::prominent, true);
        QObject::connect(first, &QPushButton::clicked,
                         [a = c.actions, receiver = *phase.receiver()] { a.connect(receiver); });
    }
    auto* check = qelButton(c.text("main.interrupted.check_setup"), "checkSetup", QELButtonKind::plain, true);
    QObject::connect(check, &QPushButton::clicked, [a = c.actions] { a.showAdvancedSettings(true); });

    auto* layout = new QELPhaseLayout(
        {qelText(c.strings.interruptedTitle(phase.reason())), false,
         new QELSymbol("exclamationmark.triangle", QELPalette::color(QELPalette::Role::warning)), detail,
         qelRow(10, {first, check})});
    if (first && firstIsCancel) bindCancelKey(*layout, *first);
    if (first && !firstIsCancel) bindDefaultKey(*layout, *first);
    return layout;
}

QWidget* qelOwnDesktopView(const QELMainContext& c, const QELPhase&) {
    return new QELPhaseLayout(
        {c.text("main.interrupted.receiver_using_own_desktop"),
         false,
         new QELSymbol("desktopcomputer", std::nullopt),
         {new QELPhaseText(c.text("main.interrupted.press_f2_receivers_keyboard_bring"))},
         nullptr});
}

} // namespace lumivane
