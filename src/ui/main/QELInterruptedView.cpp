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
        layout_ = new QELPhaseLayout({{},
                                      false,
                                      new QELSymbol("exclamationmark.triangle", QELPalette::Role::warning),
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
        layout_->setTitle(qelText(c.strings.interruptedTitle(phase.reason(), phase.cause())));
        // The menu it names follows the tray, which may come and go while the window is open.
        hint_->setText(qelText(
            c.strings.in(c.model.desktopPlaces())
                .interruptedHint(phase.reason(), retrying, c.model.connectsOverNetwork(), phase.cause())));
        retrying_->setText(c.text("main.interrupted.trying_again"));
        retrying_->setVisible(retrying);
        stop_->setText(qelButtonTitle(c.text("main.interrupted.stop")));
        stop_->setVisible(retrying);
        tryAgain_->setText(qelButtonTitle(c.text("main.interrupted.try_again")));
        tryAgain_->setVisible(!retrying && phase.receiver());
        check_->setText(qelButtonTitle(c.text("main.interrupted.check_setup")));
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
        layout_->setTitle(c.text("main.interrupted.receiver_using_own_desktop"));
        text_->setText(c.text("main.interrupted.press_f2_receivers_keyboard_bring"));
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
