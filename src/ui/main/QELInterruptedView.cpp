// The interrupted and own-desktop views.
#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELPhasePage.h"

#include <QPushButton>

namespace lumivane {

QWidget* qelInterruptedView(const QELMainContext& c, const QELPhase& phase) {
    const bool retrying = phase.retrying();
    std::vector<QWidget*> detail{new QELPhaseText(
        qelText(c.strings.interruptedHint(phase.reason(), retrying, c.model.connectsOverNetwork())))};
    if (retrying) detail.push_back(new QELProgressLine(c.text("Trying again…", "正在重试…")));

    QPushButton* first = nullptr;
    bool firstIsCancel = false;
    if (retrying) {
        first = qelButton(c.text("Stop", "停止"), "stop", QELButtonKind::plain, true);
        QObject::connect(first, &QPushButton::clicked, [a = c.actions] { a.disconnect(true); });
        firstIsCancel = true;
    } else if (phase.receiver()) {
        first = qelButton(c.text("Try Again", "重试"), "tryAgain", QELButtonKind::prominent, true);
        QObject::connect(first, &QPushButton::clicked,
                         [a = c.actions, receiver = *phase.receiver()] { a.connect(receiver); });
    }
    auto* check = qelButton(c.text("Check Setup…", "检查配置…"), "checkSetup", QELButtonKind::plain, true);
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
        {c.text("The receiver is using its own desktop", "接收端正在用自己的桌面"),
         false,
         new QELSymbol("desktopcomputer", std::nullopt),
         {new QELPhaseText(c.text("Press ⌘F2 on the receiver’s keyboard to bring this computer’s "
                                  "picture back.",
                                  "在接收端的键盘上按 ⌘F2，就回到这台电脑的画面。"))},
         nullptr});
}

} // namespace lumivane
