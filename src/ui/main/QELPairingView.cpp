#include "ui/main/QELPairingView.h"

#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELCodeEntryRules.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace lumivane {

namespace {
using K = QELSecurityState::Kind;

std::string noteName(const std::optional<QELCodeNote>& note) {
    if (!note) return "none";
    return *note == QELCodeNote::wrong ? "wrong" : "expired";
}
} // namespace

QELPhasePage* qelPairingPage(const QELMainContext& context) {
    return new QELPairingView(context);
}

QELPairingView::QELPairingView(const QELMainContext& context, QWidget* parent)
    : QELPhasePage(context, parent) {
    setObjectName("pairing");
    symbol_ = new QELSymbol("lock.shield", std::nullopt);
    countdown_ = qelLabel({}, QELTextStyle::body, false, true);
    countdown_->setObjectName("countdown");
    note_ = new QELNote({}, "exclamationmark.circle.fill");
    text_ = new QELPhaseText({});
    progress_ = new QELProgressLine({});

    field_ = new QLineEdit;
    field_->setObjectName("codeField");
    field_->setFont(qelFont(QELTextStyle::codeField));
    field_->setAlignment(Qt::AlignCenter);
    field_->setFixedWidth(200);
    connect(field_, &QLineEdit::textChanged, this, &QELPairingView::edited);
    connect(field_, &QLineEdit::returnPressed, this, &QELPairingView::submit);

    pair_ = qelButton({}, "pair", QELButtonKind::prominent, true);
    connect(pair_, &QPushButton::clicked, this, &QELPairingView::submit);
    settings_ = qelButton({}, "settings", QELButtonKind::plain, true);
    connect(settings_, &QPushButton::clicked, this, [this] { context_.actions.showAdvancedSettings(false); });
    tryAgain_ = qelButton({}, "tryAgain", QELButtonKind::prominent, true);
    connect(tryAgain_, &QPushButton::clicked, this, [this] { context_.actions.retrySecurely(); });
    forget_ = qelButton({}, "forget", QELButtonKind::plain, true);
    connect(forget_, &QPushButton::clicked, this, [this] { context_.actions.forgetThisIMac(); });
    connectAnyway_ = qelButton({}, "connectAnyway", QELButtonKind::plain, true);
    connect(connectAnyway_, &QPushButton::clicked, this, [this] { context_.actions.connectUnencrypted(); });
    cancel_ = qelButton({}, "cancel", QELButtonKind::plain, true);
    connect(cancel_, &QPushButton::clicked, this, [this] { context_.actions.disconnect(true); });
    // Each key belongs to the button it clicks, and answers only while that button shows.
    bindDefaultKey(*pair_, *pair_);
    bindDefaultKey(*tryAgain_, *tryAgain_);
    bindCancelKey(*cancel_, *cancel_);

    auto* actions = new QWidget;
    auto* stack = new QVBoxLayout(actions);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(field_, 0, Qt::AlignLeft);
    stack->addWidget(qelRow(10, {pair_, settings_, tryAgain_, forget_, connectAnyway_, cancel_}));
    layout_ = new QELPhaseLayout({{}, false, symbol_, {countdown_, note_, text_, progress_}, actions});
    setContent(layout_);

    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &QELPairingView::tick);
}

QELPairingView::~QELPairingView() {
    // The code typed so far goes with the view.
    setQuietly({});
}

std::string QELPairingView::screenKey() const {
    const QELSecurityState& s = context_.model.phase().securityState();
    switch (s.kind()) {
    case K::needsCode:
        return "entry:" + noteName(context_.model.codeNote()) + (s.identityChanged() ? ":changed" : "");
    case K::checkingCode:
        return "checking";
    case K::wrongCode:
        return "requesting:wrong";
    case K::codeExpired:
        return "requesting:expired";
    case K::locked: {
        const auto end = context_.model.lockEnd();
        return "locked:" + std::to_string(s.lockSeconds()) + ":" +
               (end ? std::to_string(end->time_since_epoch().count()) : "-");
    }
    case K::refused:
        return "refused:" + std::string(refusalName(s.refusal()));
    case K::legacyReceiver: {
        const auto& receiver = context_.model.phase().receiver();
        return "legacy:" + std::to_string(s.previouslyPaired()) +
               (receiver && receiver->runsQEL ? ":qel" : "");
    }
    default:
        return "empty";
    }
}

void QELPairingView::refresh() {
    const std::string key = screenKey();
    // A code entry comes on screen when its variant (the note) differs from what was shown.
    const auto variant = [](const std::string& k) { return k.substr(0, k.find(':', 6)); };
    const bool entryAppears = key.rfind("entry:", 0) == 0 && variant(key) != variant(shownKey_);
    const bool lockStarts = key.rfind("locked:", 0) == 0 && key != shownKey_;
    shownKey_ = key;
    if (lockStarts) {
        const auto seconds = context_.model.phase().securityState().lockSeconds();
        lockEnd_ = context_.model.lockEnd().value_or(context_.now() + std::chrono::seconds(seconds));
        tick_.start();
    }
    const Screen now = screenNow();
    if (!now.countdown) tick_.stop();
    present(now);
    if (entryAppears) appear();
}

void QELPairingView::leave() {
    setQuietly({});
    shownKey_.clear();
    sent_ = false;
    focusWanted_ = false;
    tick_.stop();
}

QELPairingView::Screen QELPairingView::screenNow() {
    const QELSecurityState& s = context_.model.phase().securityState();
    const auto& c = context_;
    Screen screen;
    screen.title = c.text("main.pairing.enter_code_shown_receiver");
    switch (s.kind()) {
    case K::needsCode:
        screen_ = "entry";
        return codeEntry();
    case K::checkingCode:
        screen_ = "checking";
        screen.progress = c.text("main.pairing.checking_code");
        return screen;
    case K::wrongCode:
    case K::codeExpired:
        screen_ = "requesting";
        screen.note = s.kind() == K::wrongCode ? c.text("main.pairing.code_didnt_match")
                                               : c.text("main.pairing.code_expired");
        screen.progress = c.text("main.pairing.asking_receiver_new_code");
        return screen;
    case K::locked:
        screen_ = "locked";
        screen.symbol = "lock";
        screen.tint = QELPalette::color(QELPalette::Role::warning);
        screen.countdown = true;
        screen.text = c.text("main.pairing.then_computer_asks_receiver_new");
        return screen;
    case K::refused:
        screen_ = "refused";
        screen.symbol = "exclamationmark.triangle";
        screen.tint = QELPalette::color(QELPalette::Role::warning);
        screen.title = c.text("main.pairing.could_not_connect_securely");
        screen.text = qelText(c.strings.refused(s.refusal()));
        screen.action = s.refusal() == QELSecurityRefusal::unencryptedNotAllowed ? settings_ : tryAgain_;
        return screen;
    case K::legacyReceiver:
        screen_ = "legacy";
        return legacy(s.previouslyPaired());
    default:
        screen_ = "empty";
        return screen;
    }
}

QELPairingView::Screen QELPairingView::codeEntry() const {
    const auto& c = context_;
    const auto note = c.model.codeNote();
    const bool identityChanged = c.model.phase().securityState().identityChanged();
    Screen screen;
    screen.title = c.text("main.pairing.enter_code_shown_receiver");
    screen.entry = true;
    if (note == QELCodeNote::wrong)
        screen.note = c.text("main.pairing.code_didnt_match_receiver_showing");
    else if (note == QELCodeNote::expired)
        screen.note = c.text("main.pairing.code_expired_receiver_showing_new");
    else if (identityChanged)
        screen.note = c.text("main.pairing.receivers_identity_has_changed_may");
    else
        screen.text = c.text("main.pairing.receiver_showing_6_digit_code");
    return screen;
}

QELPairingView::Screen QELPairingView::legacy(bool previouslyPaired) const {
    const auto& c = context_;
    const auto& receiver = c.model.phase().receiver();
    Screen screen;
    screen.symbol = "lock.open";
    screen.tint = QELPalette::color(QELPalette::Role::warning);
    if (previouslyPaired) {
        screen.symbol = "exclamationmark.triangle";
        screen.title = c.text("main.pairing.could_not_connect_securely");
        screen.text = c.text("main.pairing.receiver_was_paired_encrypted_connections");
        screen.action = forget_;
    } else {
        const bool ours = receiver && receiver->runsQEL;
        screen.title = ours ? c.text("main.pairing.update_receiver_app")
                            : c.text("main.pairing.connect_without_encryption");
        screen.text = ours ? c.text("main.pairing.not_encrypted_picture_sound_only")
                           : qelText(c.strings.legacyOriginal());
        screen.action = connectAnyway_;
    }
    return screen;
}

void QELPairingView::present(const Screen& screen) {
    layout_->setVisible(screen_ != "empty");
    symbol_->setSymbol(screen.symbol, screen.tint);
    layout_->setTitle(screen.title);
    countdown_->setVisible(screen.countdown);
    if (screen.countdown) tick();
    note_->setText(screen.note);
    note_->setVisible(!screen.note.isEmpty());
    text_->setText(screen.text);
    text_->setVisible(!screen.text.isEmpty());
    progress_->setText(screen.progress);
    progress_->setVisible(!screen.progress.isEmpty());
    field_->setPlaceholderText(context_.text("main.pairing.6_digits"));
    field_->setAccessibleName(context_.text("main.pairing.enter_code_shown_receiver"));
    field_->setVisible(screen.entry);
    pair_->setVisible(screen.entry);
    pair_->setEnabled(field_->text().size() == int(QELCodeEntryRules::kCodeLength));
    for (QPushButton* action : {settings_, tryAgain_, forget_, connectAnyway_})
        action->setVisible(action == screen.action);
    retitleButtons();
}

void QELPairingView::retitleButtons() {
    const auto& c = context_;
    pair_->setText(qelButtonTitle(c.text("main.pairing.pair")));
    settings_->setText(qelButtonTitle(c.text("main.pairing.settings")));
    tryAgain_->setText(qelButtonTitle(c.text("main.pairing.try_again")));
    forget_->setText(qelButtonTitle(c.text("main.pairing.forget_receiver")));
    const auto& receiver = c.model.phase().receiver();
    const bool ours = receiver && receiver->runsQEL;
    connectAnyway_->setText(qelButtonTitle(ours ? c.text("main.pairing.connect_anyway_unencrypted")
                                                : c.text("main.pairing.connect_anyway")));
    cancel_->setText(qelButtonTitle(c.text("main.pairing.cancel")));
}

void QELPairingView::tick() {
    const double left = std::chrono::duration<double>(lockEnd_ - context_.now()).count();
    const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(left)));
    countdown_->setText(qelText(context_.strings.codeLocked(n)));
}

void QELPairingView::appear() {
    setQuietly({});
    sent_ = false;
    focusWanted_ = true;
    takeFocus();
}

void QELPairingView::takeFocus() {
    // Asked for off screen (a page made before it joins the window, or still waiting to fade in),
    // the focus would be lost on the way; so it is taken once the field shows.
    if (!focusWanted_ || !field_->isVisible()) return;
    focusWanted_ = false;
    field_->setFocus(Qt::OtherFocusReason);
}

void QELPairingView::showEvent(QShowEvent* event) {
    QELPhasePage::showEvent(event);
    takeFocus();
}

void QELPairingView::setQuietly(const QString& text) {
    quiet_ = true;
    field_->setText(text);
    quiet_ = false;
    pair_->setEnabled(text.size() == int(QELCodeEntryRules::kCodeLength));
}

void QELPairingView::edited(const QString& text) {
    if (quiet_) return;
    const QString clean = QString::fromStdString(QELCodeEntryRules::cleaned(text.toStdString()));
    if (clean != text) setQuietly(clean);
    pair_->setEnabled(clean.size() == int(QELCodeEntryRules::kCodeLength));
    submit();
}

void QELPairingView::submit() {
    const QString code = field_->text();
    if (sent_ || code.size() != int(QELCodeEntryRules::kCodeLength) ||
        QString::fromStdString(QELCodeEntryRules::cleaned(code.toStdString())) != code)
        return;
    sent_ = true;
    const std::string digits = code.toStdString();
    setQuietly({});
    context_.actions.submitCode(digits);
}

} // namespace lumivane
