#include "console/sheet/KGSessionSettingsSheet.h"

#include "console/sheet/KGSheetConnection.h"
#include "console/sheet/KGSheetDiagnostics.h"
#include "console/sheet/KGSheetOutput.h"
#include "console/sheet/KGSheetTexts.h"
#include "model/KGConsoleModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELCard.h"
#include "ui/kit/QELLabels.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lumivane {

KGDisplaySenderSessionSettingsSheet::KGDisplaySenderSessionSettingsSheet(KGConsoleModel& model,
                                                                         std::string sessionID,
                                                                         QWidget* parent)
    : QDialog(parent), model_(model), sessionID_(std::move(sessionID)) {
    model_.watchSessionSettings(sessionID_);
    setObjectName("sessionSettingsSheet");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("sheetScroll");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll_);

    auto* page = new QWidget;
    page->setObjectName("sheetPage");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 38, 24, 24);
    column->setSpacing(18);
    auto* headerCard = new QELCard(QELCard::Variant::section, page);
    headerCard->setObjectName("headerCard");
    headerCard->content().addWidget(makeHeader());
    column->addWidget(headerCard);

    connectionSection_ = new QELSectionCard("connectionSection", page);
    connection_ = new KGSheetConnection(model, sessionID_, connectionSection_);
    connectionSection_->content().addWidget(connection_);
    outputSection_ = new QELSectionCard("outputSection", page);
    output_ = new KGSheetOutput(model, sessionID_, outputSection_);
    outputSection_->content().addWidget(output_);
    diagnosticsSection_ = new QELSectionCard("diagnosticsSection", page);
    auto* diagnosticsCard = new QELCard(QELCard::Variant::sectionInset, diagnosticsSection_);
    diagnostics_ = new KGSheetDiagnostics(model, sessionID_, diagnosticsCard);
    diagnosticsCard->content().addWidget(diagnostics_);
    diagnosticsSection_->content().addWidget(diagnosticsCard);
    for (QWidget* section : {connectionSection_, outputSection_, diagnosticsSection_})
        column->addWidget(section);
    column->addStretch(1);
    scroll_->setWidget(page);

    connect(&model, &KGConsoleModel::changed, this, &KGDisplaySenderSessionSettingsSheet::refresh);
    connect(done_, &QPushButton::clicked, this, [this] { close(); });
    refresh();
}

KGDisplaySenderSessionSettingsSheet::~KGDisplaySenderSessionSettingsSheet() {
    model_.endWatchingSessionSettings(sessionID_);
}

QWidget* KGDisplaySenderSessionSettingsSheet::makeHeader() {
    auto* header = new QWidget;
    header->setObjectName("header");
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    auto* icon = new QLabel(header);
    icon->setObjectName("appIcon");
    icon->setFixedSize(58, 58);
    // Without an application icon the place stays empty at the same size.
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) icon->setPixmap(appIcon.pixmap(58, 58));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    title_ = qelPlainLabel("sheetTitle", qelFont(QELTextStyle::title2, QELTextTrait::bold), header);
    subtitle_ =
        qelPlainLabel("sheetSubtitle", qelFont(QELTextStyle::body), QELPalette::Role::secondaryText, header);
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    line->addLayout(texts, 1);
    done_ = qelButton({}, "done", QELButtonKind::plain, false, header);
    line->addWidget(done_, 0, Qt::AlignTop);
    return header;
}

void KGDisplaySenderSessionSettingsSheet::refresh() {
    const auto settings = model_.sessionSettings(sessionID_);
    if (!settings) {
        close();
        return;
    }
    const auto language = model_.language();
    setWindowTitle(QString::fromStdString(settings->title));
    title_->setText(QString::fromStdString(settings->title));
    subtitle_->setText(KGSheetTexts::headerSubtitle(language));
    done_->setText(qelButtonTitle(KGSheetTexts::doneButton(language)));
    connectionSection_->setTitle(KGSheetTexts::connectionTitle(language));
    outputSection_->setTitle(KGSheetTexts::outputTitle(language));
    diagnosticsSection_->setTitle(KGSheetTexts::diagnosticsTitle(language));
    connection_->refresh(*settings);
    output_->refresh(*settings);
    diagnostics_->refresh(*settings);
}

KGDisplaySenderSessionSettingsSheet* openSessionSettingsSheet(QWidget* parent, KGConsoleModel& model,
                                                              const std::string& sessionID) {
    auto* sheet = new KGDisplaySenderSessionSettingsSheet(model, sessionID, parent);
    sheet->open();
    return sheet;
}

} // namespace lumivane
