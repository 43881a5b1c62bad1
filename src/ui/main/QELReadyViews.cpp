// The ready and connecting views.
#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELMainKit.h"
#include "ui/main/QELPhasePage.h"

#include <QPushButton>

namespace lumivane {

QWidget* qelReadyView(const QELMainContext& c, const QELPhase& phase) {
    const QELReceiver receiver = phase.receiver().value_or(QELReceiver{});
    auto* use = qelButton(c.text("main.ready.use_display"), "useAsDisplay", QELButtonKind::prominent, true);
    QObject::connect(use, &QPushButton::clicked, [a = c.actions, receiver] { a.connect(receiver); });
    std::vector<QWidget*> detail;
    if (!receiver.detail.empty()) detail.push_back(new QELPhaseText(qelText(receiver.detail)));
    auto* layout =
        new QELPhaseLayout({qelText(receiver.name), false, new QELSymbol("desktopcomputer", std::nullopt),
                            detail, qelColumn(0, {use})});
    bindDefaultKey(*layout, *use);
    return layout;
}

QWidget* qelConnectingView(const QELMainContext& c, const QELPhase& phase) {
    std::optional<std::string> name;
    if (phase.receiver()) name = phase.receiver()->name;
    std::vector<QWidget*> detail{new QELProgressLine(qelText(c.strings.stage(phase.stage())))};
    if (c.model.reconnectNotice()) {
        auto* notice =
            qelLabel(c.text("main.ready.reconnecting_apply_change"), QELTextStyle::callout, true, true);
        notice->setObjectName("reconnectNotice");
        detail.push_back(notice);
    }
    auto* cancel = qelButton(c.text("main.ready.cancel"), "cancel", QELButtonKind::plain, true);
    QObject::connect(cancel, &QPushButton::clicked, [a = c.actions] { a.disconnect(true); });
    auto* layout =
        new QELPhaseLayout({qelText(c.strings.connectingTitle(name)), false,
                            new QELSymbol("desktopcomputer", std::nullopt), detail, qelColumn(0, {cancel})});
    bindCancelKey(*layout, *cancel);
    return layout;
}

} // namespace lumivane
