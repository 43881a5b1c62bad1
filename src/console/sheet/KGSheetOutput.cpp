#include "console/sheet/KGSheetOutput.h"

#include "console/sheet/KGInputBindingsView.h"
#include "model/KGConsoleModel.h"
#include "model/QELTexts.h"
#include "support/KGDisplayCapturePreset.h"
#include "support/KGDisplaySenderL10n.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELLabels.h"
#include "ui/kit/QELPicker.h"
#include "ui/kit/QELStateSymbol.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lumivane {

namespace {

using Texts = KGSheetTexts::Warning;

constexpr std::array<KGDisplayCodecPreference, 3> kCodecs{
    KGDisplayCodecPreference::automatic, KGDisplayCodecPreference::h264, KGDisplayCodecPreference::hevc};
// The codec names, in the order above.
constexpr std::array<const char*, 3> kCodecKeys{"sender.codec.automatic", "sender.codec.h264",
                                                "sender.codec.hevc"};
constexpr std::array<KGInputGestureMode, 2> kGestures{KGInputGestureMode::native,
                                                      KGInputGestureMode::relayToSlave};

QComboBox* valuePicker(const char* name) {
    auto* box = new QELPicker;
    box->setObjectName(name);
    box->setMinimumWidth(QELSettingRow::kControlWidth);
    return box;
}

// Retitles the items in place, so an open list keeps its place.
void retitle(QComboBox& box, const QStringList& titles) {
    const QSignalBlocker blocker(box);
    if (box.count() != titles.size()) {
        box.clear();
        for (int i = 0; i < titles.size(); ++i)
            box.addItem(titles[i], i);
    }
    for (int i = 0; i < titles.size(); ++i)
        box.setItemText(i, titles[i]);
}

} // namespace

KGSheetOutput::KGSheetOutput(KGConsoleModel& model, std::string sessionID, QWidget* parent)
    : QWidget(parent), model_(model), sessionID_(std::move(sessionID)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    codec_ = valuePicker("codec");
    gesture_ = valuePicker("gestureMode");
    sourceRow_ = new QELSettingRow("captureSourceRow", qelReadOnlyValue("value"), this);
    profileRow_ = new QELSettingRow("streamProfileRow", qelReadOnlyValue("value"), this);
    codecRow_ = new QELSettingRow("codecRow", codec_, this);
    renderRow_ = new QELSettingRow("renderMatchingRow", qelReadOnlyValue("value"), this);
    soundRow_ = new QELSettingRow("streamSoundRow", qelReadOnlyValue("value"), this);
    roleRow_ = new QELSettingRow("inputRoleRow", qelReadOnlyValue("value"), this);
    gestureRow_ = new QELSettingRow("gestureRow", gesture_, this);
    bindingsCard_ = new QELCard(QELCard::Variant::sectionInset, this);
    bindingsCard_->setObjectName("bindingsCard");
    for (QWidget* row : {sourceRow_, profileRow_, codecRow_, renderRow_, soundRow_, roleRow_, gestureRow_})
        column->addWidget(row);
    column->addWidget(bindingsCard_);
    warnings_[0] = makeWarning(Texts::listenHere, "warningListenHere");
    warnings_[1] = makeWarning(Texts::accessibilityThere, "warningAccessibilityThere");
    warnings_[2] = makeWarning(Texts::accessibilityHere, "warningAccessibilityHere");
    warnings_[3] = makeWarning(Texts::listenThere, "warningListenThere");
    for (const Warning& warning : warnings_)
        column->addWidget(warning.card);
    connect(warnings_[0].action, &QPushButton::clicked, this,
            [this] { model_.openInputMonitoringSettings(); });
    connect(warnings_[2].action, &QPushButton::clicked, this, [this] { model_.openAccessibilitySettings(); });

    // The model refuses a codec while the session is busy; the picker then goes on showing the
    // session's own value.
    connect(codec_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(kCodecs.size()))
            model_.setCodec(sessionID_, kCodecs[static_cast<size_t>(index)]);
        if (const auto settings = model_.sessionSettings(sessionID_)) refresh(*settings);
    });
    connect(gesture_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(kGestures.size()))
            model_.setGestureMode(sessionID_, kGestures[static_cast<size_t>(index)]);
    }); // Drawn at once, so the widgets a drawing makes come in the focus order of the sheet's build.
    if (const auto settings = model_.sessionSettings(sessionID_)) refresh(*settings);
}

KGSheetOutput::Warning KGSheetOutput::makeWarning(KGSheetTexts::Warning which, const char* objectName) {
    Warning warning;
    warning.card = new QELCard(QELCard::Variant::sectionInset, this);
    warning.card->setObjectName(objectName);
    warning.card->content().setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new QELStateSymbol(QELStateSymbol::Kind::attention, warning.card), 0, Qt::AlignTop);
    warning.title = qelPlainLabel("warningTitle", qelFont(QELTextStyle::headline), warning.card);
    warning.title->setWordWrap(true);
    head->addWidget(warning.title, 1);
    warning.card->content().addLayout(head);
    warning.body = qelFootnote("warningBody", warning.card);
    warning.card->content().addWidget(warning.body);
    if (which == Texts::listenHere || which == Texts::accessibilityHere) {
        warning.action = qelButton({}, "warningAction", QELButtonKind::prominent, false, warning.card);
        warning.card->content().addWidget(warning.action, 0, Qt::AlignLeft);
    }
    return warning;
}

void KGSheetOutput::refresh(const KGConsoleSessionSettings& settings) {
    const auto language = model_.language();
    const QELDesktopPlaces places = model_.desktopPlaces();
    auto value = [](QELSettingRow* row, const QString& shown) {
        static_cast<QLabel*>(row->control())->setText(shown);
    };
    const bool extended = settings.captureSource == KGDisplayCaptureSource::extendedDesktop;
    const auto preset = settings.preset;

    sourceRow_->setTexts(QELTexts(language)("sender.group.capture_source"),
                         KGSheetTexts::pictureHint(places, language));
    value(sourceRow_,
          QELTexts(language)(extended ? "sender.source.extended_desktop" : "sender.source.desktop_mirror"));
    profileRow_->setTexts(QELTexts(language)("sender.group.stream_profile"),
                          KGSheetTexts::pictureHint(places, language));
    value(profileRow_, QString::fromStdString(detailedTitle(preset, language)));

    codecRow_->setTexts(
        QELTexts(language)("sender.codec.label"),
        QString::fromStdString(KGDisplaySenderL10n::codecPreferenceHint(settings.codec, language)));
    QStringList codecs;
    for (const char* key : kCodecKeys)
        codecs << QELTexts(language)(key);
    retitle(*codec_, codecs);
    {
        const QSignalBlocker blocker(codec_);
        const auto found = std::find(kCodecs.begin(), kCodecs.end(), settings.codec);
        codec_->setCurrentIndex(found == kCodecs.end() ? -1 : static_cast<int>(found - kCodecs.begin()));
    }
    codec_->setEnabled(!settings.connected && !settings.streaming);

    const bool small =
        preset == KGDisplayCapturePreset::standard1080p || preset == KGDisplayCapturePreset::smooth1080p60;
    renderRow_->setVisible(extended && !small);
    renderRow_->setTexts(KGSheetTexts::renderMatchingTitle(language),
                         KGSheetTexts::renderMatchingHint(language));
    value(renderRow_, KGSheetTexts::onOff(settings.matchRenderToStream, language));

    soundRow_->setVisible(settings.soundRelay);
    soundRow_->setTexts(QELTexts(language)("sender.toggle.stream_audio"),
                        KGSheetTexts::soundHint(places, language));
    value(soundRow_, KGSheetTexts::onOff(settings.audioEnabled, language));

    const bool input = settings.keyboardSharing;
    const auto role = settings.role;
    const bool senderMaster = input && role == KGInputControlRole::senderMaster;
    const bool receiverMaster = input && role == KGInputControlRole::receiverMaster;
    roleRow_->setVisible(input);
    roleRow_->setTexts(KGSheetTexts::roleRowTitle(language), KGSheetTexts::roleHint(language));
    value(roleRow_, KGSheetTexts::roleTitle(role, language));

    gestureRow_->setVisible(senderMaster);
    gestureRow_->setTexts(KGSheetTexts::gestureRowTitle(language), KGSheetTexts::gestureHelp(language));
    QStringList gestures;
    for (auto mode : kGestures)
        gestures << KGSheetTexts::gestureTitle(mode, language);
    retitle(*gesture_, gestures);
    {
        const QSignalBlocker blocker(gesture_);
        gesture_->setCurrentIndex(settings.gesture == KGInputGestureMode::native ? 0 : 1);
    }
    gesture_->setEnabled(settings.connected);
    refreshBindings(receiverMaster);

    // Permissions are asked afresh at every drawing; nothing is cached.
    const bool shown[4] = {
        senderMaster && !model_.inputMonitoringGranted(),
        senderMaster && settings.receiverAccessibility == std::optional<bool>(false),
        receiverMaster && !model_.accessibilityGranted(),
        receiverMaster && settings.receiverInputMonitoring == std::optional<bool>(false),
    };
    const Texts kinds[4] = {Texts::listenHere, Texts::accessibilityThere, Texts::accessibilityHere,
                            Texts::listenThere};
    // A remote desktop that holds its name but does not answer is named so, as the Permissions window
    // does.
    const bool unanswered = shown[2] && model_.accessibilityUnanswered();
    for (size_t i = 0; i < warnings_.size(); ++i) {
        Warning& warning = warnings_[i];
        warning.card->setVisible(shown[i]);
        warning.title->setText(KGSheetTexts::warningTitle(kinds[i], language));
        warning.body->setText(KGSheetTexts::warningBody(kinds[i], places, language, unanswered));
        if (warning.action)
            warning.action->setText(qelButtonTitle(KGSheetTexts::warningAction(kinds[i], language)));
    }
}

void KGSheetOutput::refreshBindings(bool shown) {
    const auto language = model_.language();
    if (bindings_ && (!shown || bindingsLanguage_ != language)) delete bindings_.data();
    if (bindings_) bindings_->refresh();
    if (shown && !bindings_) {
        bindings_ = new KGInputBindingsView(model_.bindings(sessionID_), language, bindingsCard_);
        bindings_->setObjectName("bindings");
        bindingsLanguage_ = language;
        bindingsCard_->content().addWidget(bindings_);
    }
    bindingsCard_->setVisible(shown);
}

} // namespace lumivane
