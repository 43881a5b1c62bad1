#include "console/KGDisplaySenderSessionCard.h"

#include "console/KGAdaptiveGridLayout.h"
#include "console/KGSessionCardRules.h"
#include "console/sheet/KGSessionSettingsSheet.h"
#include "model/KGConsoleModel.h"
#include "model/QELDesktopWords.h"
#include "model/QELTexts.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELElidingLabel.h"
#include "ui/kit/QELLabels.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivane {

using Role = QELPalette::Role;

KGDisplaySenderSessionCard::KGDisplaySenderSessionCard(KGConsoleModel& model, std::string sessionID,
                                                       QWidget* parent)
    : SurfaceCard(parent), model_(model), sessionID_(std::move(sessionID)) {
    setObjectName("sessionCard");
    build();
    refresh();
}

void KGDisplaySenderSessionCard::build() {
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    buildTopBar(*stack);

    auto* grid = new QWidget(this);
    grid->setObjectName("summaryGrid");
    auto* tiles = new KGAdaptiveGridLayout(grid);
    transport_ = qelSummaryTile("transportTile", grid);
    receiver_ = qelSummaryTile("receiverTile", grid);
    picture_ = qelSummaryTile("pictureTile", grid);
    telemetry_ = qelSummaryTile("telemetryTile", grid);
    for (const auto* tile : {&transport_, &receiver_, &picture_, &telemetry_})
        tiles->addWidget(tile->card);
    stack->addWidget(grid);

    buildLevels(*stack);
    buildDetails(*stack);
    content().addLayout(stack);
}

void KGDisplaySenderSessionCard::buildTopBar(QVBoxLayout& stack) {
    auto* bar = new QVBoxLayout;
    bar->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = qelPlainLabel("sessionTitle", qelFont(QELTextStyle::title2), Role::text, this);
    // The status names the receiver, which may be an address typed whole.
    status_ = qelElidingLabel("sessionStatus", qelFont(QELTextStyle::callout), Role::muted, this);
    texts->addWidget(title_);
    texts->addWidget(status_);
    titleRow->addLayout(texts, 1);
    titleRow->addSpacing(12);
    chip_ = new QELConsoleStatusChip(this);
    chip_->setObjectName("sessionChip");
    titleRow->addWidget(chip_, 0, Qt::AlignTop);
    bar->addLayout(titleRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    connect_ = qelButton({}, "connectButton", QELButtonKind::prominent, false, this);
    connect_->setDefault(false);
    settings_ = qelButton({}, "settingsButton", QELButtonKind::plain, false, this);
    settings_->setIcon(qelSymbolIcon("gearshape.2", QELPalette::Role::accent));
    remove_ = qelButton({}, "removeButton", QELButtonKind::plain, false, this);
    buttons->addWidget(connect_);
    buttons->addWidget(settings_);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    bar->addLayout(buttons);
    stack.addLayout(bar);

    QObject::connect(connect_, &QPushButton::clicked, this, [this] { model_.connectOrStop(sessionID_); });
    QObject::connect(settings_, &QPushButton::clicked, this, &KGDisplaySenderSessionCard::openSettings);
    QObject::connect(remove_, &QPushButton::clicked, this, [this] { model_.removeSession(sessionID_); });
}

void KGDisplaySenderSessionCard::buildLevels(QVBoxLayout& stack) {
    levels_ = new SurfaceSubcard(this);
    levels_->setObjectName("levels");
    auto* inner = new QVBoxLayout;
    inner->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(40);
    brightness_ = qelLevel("brightnessLevel", levels_);
    volume_ = qelLevel("volumeLevel", levels_);
    row->addWidget(brightness_.box, 0, Qt::AlignTop);
    row->addWidget(volume_.box, 0, Qt::AlignTop);
    row->addStretch(1);
    inner->addLayout(row);
    levelsHint_ = qelPlainLabel("levelsHint", qelFont(QELTextStyle::caption), Role::muted, levels_);
    inner->addWidget(levelsHint_);
    levels_->content().addLayout(inner);
    stack.addWidget(levels_);
}

void KGDisplaySenderSessionCard::buildDetails(QVBoxLayout& stack) {
    auto* details = new SurfaceSubcard(this);
    details->setObjectName("details");
    auto* inner = new QVBoxLayout;
    inner->setSpacing(10);
    detailsHeading_ = qelSectionHeading("detailsHeading", Role::muted, details);
    inner->addWidget(detailsHeading_);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    detailReceiver_ = qelInfoRow("detailReceiver", details);
    detailVirtualDisplay_ = qelInfoRow("detailVirtualDisplay", details);
    detailStream_ = qelInfoRow("detailStream", details);
    detailFPS_ = qelInfoRow("detailFPS", details);
    for (const auto* info : {&detailReceiver_, &detailVirtualDisplay_, &detailStream_, &detailFPS_})
        rows->addWidget(info->row);
    inner->addLayout(rows);
    details->content().addLayout(inner);
    stack.addWidget(details);
}

void KGDisplaySenderSessionCard::refresh() {
    if (const auto session = model_.session(sessionID_)) showSession(*session, model_.sessions().size());
}

void KGDisplaySenderSessionCard::showSession(const KGConsoleSession& session, size_t sessionCount) {
    const KGDisplaySenderLanguage language = model_.language();
    const QELTexts texts(language);
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    const bool connected = session.connected;
    const bool streaming = session.streaming;
    const QString fps = QString::number(session.senderFPS);

    title_->setText(text(session.title));
    status_->setText(text(session.status));
    chip_->setStatus(texts(KGSessionCardRules::chipKey(connected, streaming)), streaming);

    connect_->setText(qelButtonTitle(texts(connected ? "sender.button.stop" : "sender.button.connect")));
    connect_->setEnabled(KGSessionCardRules::connectEnabled(connected, session.hasDialAddresses));
    settings_->setText(qelButtonTitle(texts("console.card.session_settings")));
    remove_->setText(qelButtonTitle(texts("sender.button.remove_session")));
    remove_->setEnabled(KGSessionCardRules::removeEnabled(sessionCount, connected, streaming));

    transport_.title->setText(texts("console.card.transport"));
    transport_.value->setText(text(session.transport));
    transport_.subtitle->setText(text(session.localInterface));
    receiver_.title->setText(texts("console.card.receiver"));
    const std::string& receiverName = session.receiverName;
    receiver_.value->setText(receiverName.empty() ? texts("sender.option.not_detected") : text(receiverName));
    receiver_.subtitle->setText(text(session.receiverSubtitle));
    picture_.title->setText(texts("console.card.picture"));
    picture_.value->setText(texts(session.captureSource == KGDisplayCaptureSource::extendedDesktop
                                      ? "sender.source.extended_desktop"
                                      : "sender.source.desktop_mirror"));
    picture_.subtitle->setText(text(session.streamResolution));
    telemetry_.title->setText(texts("console.card.telemetry"));
    telemetry_.value->setText(fps);
    QELPalette::paintText(*telemetry_.value, streaming ? Role::text : Role::muted);
    telemetry_.subtitle->setText(
        texts(streaming ? "console.card.telemetry_streaming" : "console.card.telemetry_idle"));

    levels_->setVisible(connected);
    const bool sound = session.audioEnabled;
    brightness_.title->setText(texts("console.card.brightness"));
    brightness_.value->setText(text(KGSessionCardRules::percentText(session.brightness)));
    volume_.box->setVisible(sound);
    volume_.title->setText(texts("console.card.volume"));
    volume_.value->setText(text(KGSessionCardRules::percentText(session.volume)));
    levelsHint_->setText(texts(QELDesktopWords::levelsHint(model_.desktopPlaces(), sound)));

    detailsHeading_->setText(texts("console.card.details_heading"));
    detailReceiver_.label->setText(texts("sender.label.receiver"));
    detailReceiver_.value->setText(text(session.receiverPanel));
    detailVirtualDisplay_.label->setText(texts("sender.label.virtual_display"));
    detailVirtualDisplay_.value->setText(text(session.virtualDisplay));
    detailStream_.label->setText(texts("sender.label.stream"));
    detailStream_.value->setText(text(session.streamResolution));
    detailFPS_.label->setText(texts("sender.label.sender_fps"));
    detailFPS_.value->setText(fps);
}

void KGDisplaySenderSessionCard::openSettings() {
    if (!model_.session(sessionID_)) return;
    // One sheet per card: a second click while it is up brings it forward.
    if (settingsSheet_) {
        settingsSheet_->raise();
        settingsSheet_->activateWindow();
        return;
    }
    showingSessionSettings_ = true;
    settingsSheet_ = openSessionSettingsSheet(window(), model_, sessionID_);
    connect(settingsSheet_, &QObject::destroyed, this, [this] { showingSessionSettings_ = false; });
}

} // namespace lumivane
