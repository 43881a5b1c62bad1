#include "ui/settings/QELPairedReceiversSection.h"

#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace lumivane {

QELPairedReceiversSection::QELPairedReceiversSection(QELSenderModel& model, QELStrings strings,
                                                     QWidget* parent)
    : QELFormSection(strings.texts()("settings.paired.paired_receivers"), parent), model_(model),
      strings_(strings) {
    setObjectName("pairedReceivers");
    connect(&model_, &QELSenderModel::changed, this, &QELPairedReceiversSection::refresh);
    refresh();
}

void QELPairedReceiversSection::refresh() {
    // Rows are rebuilt only when the list or the note changed, so a row's button is never taken
    // away under a click that changed something else.
    if (built_ && shown_ == model_.pairedIMacs() && shownFailure_ == model_.forgetFailure()) return;
    built_ = true;
    shown_ = model_.pairedIMacs();
    shownFailure_ = model_.forgetFailure();
    removeRowsFrom(0);
    if (shown_.empty()) {
        auto* empty = new QWidget;
        auto* line = new QHBoxLayout(empty);
        line->addWidget(qelFormNote(strings_.texts()("settings.paired.none_yet_receiver_paired_first")));
        empty->setObjectName("noPairedReceivers");
        addRow(empty);
    }
    for (const QELPairedReceiver& paired : shown_) {
        auto* title = new QWidget;
        auto* line = new QHBoxLayout(title);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new QELSymbol("desktopcomputer", QELPalette::Role::text, 16), 0, Qt::AlignVCenter);
        auto* name = qelFormTitle(qelText(paired.name)); // plain text: the receiver chose it
        name->setObjectName("pairedName");
        line->addWidget(name, 1);
        auto* forget =
            qelButton(strings_.texts()("settings.paired.forget"), "forget", QELButtonKind::plain, false);
        connect(forget, &QPushButton::clicked, this, [this, paired] { askToForget(paired); });
        QWidget* row = qelFormRow(title, qelText(strings_.pairedOn(paired.pairedAt)), forget);
        row->setObjectName(QString::fromStdString("paired-" + paired.id));
        addRow(row);
    }
    if (shownFailure_) {
        auto* holder = new QWidget;
        auto* line = new QHBoxLayout(holder);
        line->addWidget(
            new QELNote(qelText(strings_.forgetFailed(*shownFailure_)), "exclamationmark.triangle.fill"));
        holder->setObjectName("forgetFailure");
        addRow(holder);
    }
}

void QELPairedReceiversSection::askToForget(const QELPairedReceiver& paired) {
    if (confirmation_) return;
    forgetting_ = paired;
    auto* box = new QMessageBox(window());
    box->setObjectName("forgetConfirm");
    // Titled by where it comes from, not by the program's file name.
    box->setWindowTitle(strings_.texts()("settings.paired.paired_receivers"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(qelText(strings_.forgetConfirm(paired.name)));
    auto* forget = box->addButton(qelButtonTitle(strings_.texts()("settings.paired.forget")),
                                  QMessageBox::DestructiveRole);
    forget->setObjectName("confirmForget");
    auto* cancel =
        box->addButton(qelButtonTitle(strings_.texts()("settings.paired.cancel")), QMessageBox::RejectRole);
    cancel->setObjectName("cancelForget");
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, forget, paired](QAbstractButton* pressed) {
        // Dismissal clears the wait whichever button ended it.
        forgetting_.reset();
        if (pressed == forget) model_.forget(paired);
    });
    connect(box, &QDialog::finished, this, [this] {
        forgetting_.reset();
        confirmation_ = nullptr; // it is deleted later
    });
    confirmation_ = box;
    box->open();
}

} // namespace lumivane
