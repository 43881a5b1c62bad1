#include "ui/main/QELPairingView.h"

#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELSwapContent.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELCodeEntryRules.h"
#include "ui/main/QELMainKit.h"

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

QELPairingView::QELPairingView(const QELMainContext& context, QWidget* parent)
    : QELPhasePage(parent), context_(context), field_(new QLineEdit(this)) {
    setObjectName("pairing");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    field_->setObjectName("codeField");
    field_->setFont(qelFont(QELTextStyle::codeField));
    field_->setAlignment(Qt::AlignCenter);
    field_->setFixedWidth(200);
    labelField();
    field_->hide();
    connect(field_, &QLineEdit::textChanged, this, &QELPairingView::edited);
    connect(field_, &QLineEdit::returnPressed, this, &QELPairingView::submit);

    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &QELPairingView::tick);
    refresh();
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

void QELPairingView::labelField() {
    field_->setPlaceholderText(context_.text("main.pairing.6_digits"));
    field_->setAccessibleName(context_.text("main.pairing.enter_code_shown_receiver"));
}

void QELPairingView::refresh() {
    const std::string key = screenKey();
    if (content_ && key == shownKey_) return;
    // A code entry comes on screen when its variant (the note) differs from what was shown.
    const auto variant = [](const std::string& k) { return k.substr(0, k.find(':', 6)); };
    const bool entryAppears = key.rfind("entry:", 0) == 0 && variant(key) != variant(shownKey_);
    shownKey_ = key;
    rebuild();
    if (entryAppears) appear();
}

void QELPairingView::retranslate() {
    // The same screen in the new language: what was typed, the focus and `sent` stay.
    const bool focused = field_->hasFocus();
    labelField();
    rebuild();
    if (focused) {
        focusWanted_ = true;
        takeFocus();
    }
}

void QELPairingView::rebuild() {
    tick_.stop();
    if (field_->parentWidget() != this) {
        field_->hide();
        field_->setParent(this);
    }
    swapContent(*this, content_, build());
}

QWidget* QELPairingView::build() {
    const QELSecurityState& s = context_.model.phase().securityState();
    const auto& c = context_;
    switch (s.kind()) {
    case K::needsCode:
        screen_ = "entry";
        return codeEntry();
    case K::checkingCode:
        screen_ = "checking";
        return checking();
    case K::wrongCode:
        screen_ = "requesting";
        return requestingCode(c.text("main.pairing.code_didnt_match"));
    case K::codeExpired:
        screen_ = "requesting";
        return requestingCode(c.text("main.pairing.code_expired"));
    case K::locked:
        screen_ = "locked";
        return locked(s.lockSeconds());
    case K::refused: {
        screen_ = "refused";
        QPushButton* action = nullptr;
        if (s.refusal() == QELSecurityRefusal::unencryptedNotAllowed) {
            action = qelButton(c.text("main.pairing.settings"), "settings", QELButtonKind::plain, true);
            connect(action, &QPushButton::clicked, this,
                    [this] { context_.actions.showAdvancedSettings(false); });
        } else {
            action = qelButton(c.text("main.pairing.try_again"), "tryAgain", QELButtonKind::prominent, true);
            connect(action, &QPushButton::clicked, this, [this] { context_.actions.retrySecurely(); });
        }
        auto* view = notice("exclamationmark.triangle", c.text("main.pairing.could_not_connect_securely"),
                            qelText(c.strings.refused(s.refusal())), action);
        if (s.refusal() != QELSecurityRefusal::unencryptedNotAllowed) bindDefaultKey(*view, *action);
        return view;
    }
    case K::legacyReceiver:
        screen_ = "legacy";
        return legacy(s.previouslyPaired());
    default:
        screen_ = "empty";
        return new QWidget;
    }
}

QPushButton* QELPairingView::cancelButton(QWidget& scope) {
    auto* cancel = qelButton(context_.text("main.pairing.cancel"), "cancel", QELButtonKind::plain, true);
    connect(cancel, &QPushButton::clicked, this, [this] { context_.actions.disconnect(true); });
    bindCancelKey(scope, *cancel);
    return cancel;
}

namespace {
QString codeTitle(const QELMainContext& c) {
    return c.text("main.pairing.enter_code_shown_receiver");
}
} // namespace

QWidget* QELPairingView::codeEntry() {
    const auto& c = context_;
    const auto note = c.model.codeNote();
    const bool identityChanged = c.model.phase().securityState().identityChanged();
    QString message;
    bool isError = true;
    if (note == QELCodeNote::wrong)
        message = c.text("main.pairing.code_didnt_match_receiver_showing");
    else if (note == QELCodeNote::expired)
        message = c.text("main.pairing.code_expired_receiver_showing_new");
    else if (identityChanged)
        message = c.text("main.pairing.receivers_identity_has_changed_may");
    else {
        message = c.text("main.pairing.receiver_showing_6_digit_code");
        isError = false;
    }
    QWidget* detail = isError ? static_cast<QWidget*>(new QELNote(message, "exclamationmark.circle.fill"))
                              : static_cast<QWidget*>(new QELPhaseText(message));

    auto* actions = new QWidget;
    auto* stack = new QVBoxLayout(actions);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(field_, 0, Qt::AlignLeft);
    field_->show();
    pair_ = qelButton(c.text("main.pairing.pair"), "pair", QELButtonKind::prominent, true);
    pair_->setEnabled(field_->text().size() == int(QELCodeEntryRules::kCodeLength));
    connect(pair_, &QPushButton::clicked, this, &QELPairingView::submit);
    auto* layout = new QELPhaseLayout(
        {codeTitle(c), false, new QELSymbol("lock.shield", std::nullopt), {detail}, actions});
    stack->addWidget(qelRow(10, {pair_, cancelButton(*layout)}));
    bindDefaultKey(*layout, *pair_);
    return layout;
}

QWidget* QELPairingView::checking() {
    auto* layout = new QELPhaseLayout({codeTitle(context_),
                                       false,
                                       new QELSymbol("lock.shield", std::nullopt),
                                       {new QELProgressLine(context_.text("main.pairing.checking_code"))},
                                       nullptr});
    auto* actions = qelColumn(0, {cancelButton(*layout)});
    layout->setActions(actions);
    return layout;
}

QWidget* QELPairingView::requestingCode(const QString& after) {
    auto* layout =
        new QELPhaseLayout({codeTitle(context_),
                            false,
                            new QELSymbol("lock.shield", std::nullopt),
                            {new QELNote(after, "exclamationmark.circle.fill"),
                             new QELProgressLine(context_.text("main.pairing.asking_receiver_new_code"))},
                            nullptr});
    layout->setActions(qelColumn(0, {cancelButton(*layout)}));
    return layout;
}

QWidget* QELPairingView::locked(int64_t seconds) {
    const auto now = context_.now();
    lockEnd_ = context_.model.lockEnd().value_or(now + std::chrono::seconds(seconds));
    auto* line = qelLabel({}, QELTextStyle::body, false, true);
    line->setObjectName("countdown");
    countdown_ = line;
    auto* layout = new QELPhaseLayout(
        {codeTitle(context_),
         false,
         new QELSymbol("lock", QELPalette::color(QELPalette::Role::warning)),
         {line, new QELPhaseText(context_.text("main.pairing.then_computer_asks_receiver_new"))},
         nullptr});
    layout->setActions(qelColumn(0, {cancelButton(*layout)}));
    tick();
    tick_.start();
    return layout;
}

void QELPairingView::tick() {
    if (!countdown_) return;
    const double left = std::chrono::duration<double>(lockEnd_ - context_.now()).count();
    const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(left)));
    countdown_->setText(qelText(context_.strings.codeLocked(n)));
}

QWidget* QELPairingView::notice(const QString& symbol, const QString& title, const QString& message,
                                QPushButton* action) {
    auto* layout = new QELPhaseLayout({title,
                                       false,
                                       new QELSymbol(symbol, QELPalette::color(QELPalette::Role::warning)),
                                       {new QELPhaseText(message)},
                                       nullptr});
    layout->setActions(qelRow(10, {action, cancelButton(*layout)}));
    return layout;
}

QWidget* QELPairingView::legacy(bool previouslyPaired) {
    const auto& c = context_;
    const auto& receiver = c.model.phase().receiver();
    QPushButton* button;
    QString symbol = "lock.open", title, message;
    if (previouslyPaired) {
        symbol = "exclamationmark.triangle";
        title = c.text("main.pairing.could_not_connect_securely");
        message = c.text("main.pairing.receiver_was_paired_encrypted_connections");
        button = qelButton(c.text("main.pairing.forget_receiver"), "forget", QELButtonKind::plain, true);
        connect(button, &QPushButton::clicked, this, [this] { context_.actions.forgetThisIMac(); });
    } else {
        const bool ours = receiver && receiver->runsQEL;
        title = ours ? c.text("main.pairing.update_receiver_app")
                     : c.text("main.pairing.connect_without_encryption");
        message = ours ? c.text("main.pairing.not_encrypted_picture_sound_only")
                       : qelText(c.strings.legacyOriginal());
        button = qelButton(ours ? c.text("main.pairing.connect_anyway_unencrypted")
                                : c.text("main.pairing.connect_anyway"),
                           "connectAnyway", QELButtonKind::plain, true);
        connect(button, &QPushButton::clicked, this, [this] { context_.actions.connectUnencrypted(); });
    }
    return notice(symbol, title, message, button);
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
    if (pair_) pair_->setEnabled(text.size() == int(QELCodeEntryRules::kCodeLength));
}

void QELPairingView::edited(const QString& text) {
    if (quiet_) return;
    const QString clean = QString::fromStdString(QELCodeEntryRules::cleaned(text.toStdString()));
    if (clean != text) setQuietly(clean);
    if (pair_) pair_->setEnabled(clean.size() == int(QELCodeEntryRules::kCodeLength));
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
