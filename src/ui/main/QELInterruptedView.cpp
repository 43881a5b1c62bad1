// The interrupted and own-desktop pages.
#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELPhasePage.h"

#include <QPushButton>

namespace lumivane {

namespace {

class InterruptedPage final : public QELPhasePage {
public:
    explicit InterruptedPage(const QELMainContext& c) : QELPhasePage(c) {
        hint_ = new QELPhaseText({});
        retrying_ = new QELProgressLine({});
        stop_ = qelButton({}, "stop", QELButtonKind::plain, true);
        QObject::connect(stop_, &QPushButton::clicked, this, [this] { context_.actions.disconnect(true); });
        tryAgain_ = qelButton({}, "tryAgain", QELButtonKind::prominent, true);
        QObject::connect(tryAgain_, &QPushButton::clicked, this, [this] {
            if (const auto& receiver = context_.model.phase().receiver()) context_.actions.connect(*receiver);
        });
        check_ = qelButton({}, "checkSetup", QELButtonKind::plain, true);
        QObject::connect(check_, &QPushButton::clicked, this,
                         [this] { context_.actions.showAdvancedSettings(true); });
        layout_ = new QELPhaseLayout(
            {{},
             false,
             new QELSymbol("exclamationmark.triangle", QELPalette::color(QELPalette::Role::warning)),
             {hint_, retrying_},
             qelRow(10, {stop_, tryAgain_, check_})});
        bindCancelKey(*stop_, *stop_);
        bindDefaultKey(*tryAgain_, *tryAgain_);
        setContent(layout_);
    }

    void refresh() override {
        const QELMainContext& c = context_;
        const QELPhase& phase = c.model.phase();
        const bool retrying = phase.retrying();
        layout_->setTitle(qelText(c.strings.interruptedTitle(phase.reason())));
        hint_->setText(
            qelText(c.strings.interruptedHint(phase.reason(), retrying, c.model.connectsOverNetwork())));
        retrying_->setText(c.text("Trying again…", "正在重试…"));
        retrying_->setVisible(retrying);
        stop_->setText(qelButtonTitle(c.text("Stop", "停止")));
        stop_->setVisible(retrying);
        tryAgain_->setText(qelButtonTitle(c.text("Try Again", "重试")));
        tryAgain_->setVisible(!retrying && phase.receiver());
        check_->setText(qelButtonTitle(c.text("Check Setup…", "检查配置…")));
    }

private:
    QELPhaseLayout* layout_;
    QELPhaseText* hint_;
    QELProgressLine* retrying_;
    QPushButton* stop_;
    QPushButton* tryAgain_;
    QPushButton* check_;
};

class OwnDesktopPage final : public QELPhasePage {
public:
    explicit OwnDesktopPage(const QELMainContext& c) : QELPhasePage(c) {
        text_ = new QELPhaseText({});
        layout_ =
            new QELPhaseLayout({{}, false, new QELSymbol("desktopcomputer", std::nullopt), {text_}, nullptr});
        setContent(layout_);
    }

    void refresh() override {
        const QELMainContext& c = context_;
        layout_->setTitle(c.text("The receiver is using its own desktop", "接收端正在用自己的桌面"));
        text_->setText(c.text("Press ⌘F2 on the receiver’s keyboard to bring this computer’s "
                              "picture back.",
                              "在接收端的键盘上按 ⌘F2，就回到这台电脑的画面。"));
    }

private:
    QELPhaseLayout* layout_;
    QELPhaseText* text_;
};

} // namespace

QELPhasePage* qelInterruptedPage(const QELMainContext& context) {
    return new InterruptedPage(context);
}

QELPhasePage* qelOwnDesktopPage(const QELMainContext& context) {
    return new OwnDesktopPage(context);
}

} // namespace lumivane
