#include "ui/main/QELPhasePage.h"

#include "model/QELSenderModel.h"
#include "service/KGDisplaySenderService.h"
#include "session/KGDisplaySenderSession.h"
#include "ui/kit/QELSwapContent.h"

#include <QVBoxLayout>

namespace lumivane {

std::string qelPhaseKey(const QELPhase& phase) {
    using K = QELPhase::Kind;
    switch (phase.kind()) {
    case K::needsPermission:
        return "permission";
    case K::searching:
        return "searching";
    case K::choose:
        return "choose";
    case K::ready:
        return "ready";
    case K::connecting:
        return "connecting";
    case K::connected:
        return "connected";
    case K::interrupted:
        return "interrupted";
    case K::receiverUsesOwnDesktop:
        return "ownDesktop";
    case K::security:
        switch (phase.securityState().kind()) {
        case QELSecurityState::Kind::needsCode:
        case QELSecurityState::Kind::checkingCode:
        case QELSecurityState::Kind::wrongCode:
        case QELSecurityState::Kind::codeExpired:
            return "code";
        default:
            return "question";
        }
    }
    return "searching";
}

QELBuiltPage::QELBuiltPage(const QELMainContext& context, Builder builder, QWidget* parent)
    : QELPhasePage(parent), context_(context), builder_(std::move(builder)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

QELBuiltPage::Inputs QELBuiltPage::inputs() const {
    const QELSenderModel& m = context_.model;
    const bool unencrypted = (m.session() ? m.session()->qelSecurity() : m.previewSecurity()).kind() ==
                             QELSecurityState::Kind::unencrypted;
    return {m.phase(),
            {m.reconnectNotice(), m.viewedWithScreenSharing(), m.firstConnection(), m.menuBarIconHidden(),
             m.launchAtLogin(), m.launchAtLoginNeedsApproval(), m.launchAtLoginUnavailable(),
             m.connectsOverNetwork(), unencrypted}};
}

void QELBuiltPage::refresh() {
    Inputs now = inputs();
    if (shown_ && *shown_ == now) return;
    shown_ = std::move(now);
    QWidget* next = builder_(context_, shown_->phase);
    swapContent(*this, content_, next);
}

void QELBuiltPage::retranslate() {
    shown_.reset();
    refresh();
}

} // namespace lumivane
