// The ready and connecting pages.
#include "model/QELSenderModel.h"
#include "model/QELTexts.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELPhasePage.h"

#include <QPushButton>

namespace lumivane {

namespace {

class ReadyPage final : public QELPhasePage {
public:
    explicit ReadyPage(const QELMainContext& c) : QELPhasePage(c) {
        use_ = qelButton({}, "useAsDisplay", QELButtonKind::prominent, true);
        QObject::connect(use_, &QPushButton::clicked, this, [this] { context_.actions.connect(receiver_); });
        detail_ = new QELPhaseText({});
        std::vector<QWidget*> details{detail_};
        // Said before the person chooses: this desktop cannot give the receiver a display of its own.
        if (c.model.mirrorsOnlyThroughPortal()) {
            portalOnly_ = new QELNote({}, "info.circle");
            portalOnly_->setObjectName("portalOnly");
            details.push_back(portalOnly_);
        }
        layout_ = new QELPhaseLayout(
            {{}, false, new QELSymbol("desktopcomputer", std::nullopt), details, qelColumn(0, {use_})});
        bindDefaultKey(*use_, *use_);
        setContent(layout_);
    }

    void refresh() override {
        const QELMainContext& c = context_;
        receiver_ = c.model.phase().receiver().value_or(QELReceiver{});
        layout_->setTitle(qelText(receiver_.name));
        detail_->setText(qelText(receiver_.detail));
        detail_->setVisible(!receiver_.detail.empty());
        use_->setText(qelButtonTitle(c.text("main.ready.use_display")));
        if (portalOnly_)
            portalOnly_->setText(
                QELTexts::englishOrChinese(c.strings.zh)("sender.display_reach.portal_only"));
    }

private:
    QELPhaseLayout* layout_;
    QELPhaseText* detail_;
    QELNote* portalOnly_ = nullptr;
    QPushButton* use_;
    QELReceiver receiver_;
};

class ConnectingPage final : public QELPhasePage {
public:
    explicit ConnectingPage(const QELMainContext& c) : QELPhasePage(c) {
        stage_ = new QELProgressLine({});
        notice_ = qelLabel({}, QELTextStyle::callout, true, true);
        notice_->setObjectName("reconnectNotice");
        cancel_ = qelButton({}, "cancel", QELButtonKind::plain, true);
        QObject::connect(cancel_, &QPushButton::clicked, this, [this] { context_.actions.disconnect(true); });
        layout_ = new QELPhaseLayout({{},
                                      false,
                                      new QELSymbol("desktopcomputer", std::nullopt),
                                      {stage_, notice_},
                                      qelColumn(0, {cancel_})});
        bindCancelKey(*cancel_, *cancel_);
        setContent(layout_);
    }

    void refresh() override {
        const QELMainContext& c = context_;
        const QELPhase& phase = c.model.phase();
        std::optional<std::string> name;
        if (phase.receiver()) name = phase.receiver()->name;
        layout_->setTitle(qelText(c.strings.connectingTitle(name)));
        stage_->setText(qelText(c.strings.stage(phase.stage())));
        notice_->setText(c.text("main.ready.reconnecting_apply_change"));
        notice_->setVisible(c.model.reconnectNotice());
        cancel_->setText(qelButtonTitle(c.text("main.ready.cancel")));
    }

private:
    QELPhaseLayout* layout_;
    QELProgressLine* stage_;
    QLabel* notice_;
    QPushButton* cancel_;
};

} // namespace

QELPhasePage* qelReadyPage(const QELMainContext& context) {
    return new ReadyPage(context);
}

QELPhasePage* qelConnectingPage(const QELMainContext& context) {
    return new ConnectingPage(context);
}

} // namespace lumivane
