#include "ui/main/QELPhasePage.h"

#include <QStackedWidget>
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

QELPhasePage::QELPhasePage(const QELMainContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {}

void QELPhasePage::setContent(QWidget* content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

bool QELPhasePage::onTop() const {
    const auto* stack = qobject_cast<const QStackedWidget*>(parentWidget());
    return !stack || stack->currentWidget() == this;
}

QSize QELPhasePage::sizeHint() const {
    return onTop() ? QWidget::sizeHint() : QSize(0, 0);
}

QSize QELPhasePage::minimumSizeHint() const {
    if (!onTop()) return {0, 0};
    // The page's height follows its width: QStackedLayout takes the larger of that height and the
    // minimum one, which for wrapping text is the height at a narrower width, and so would add
    // empty room under the page.
    const QSize least = QWidget::minimumSizeHint();
    return hasHeightForWidth() ? QSize(least.width(), 0) : least;
}

int QELPhasePage::heightForWidth(int width) const {
    return onTop() ? QWidget::heightForWidth(width) : 0;
}

} // namespace lumivane
