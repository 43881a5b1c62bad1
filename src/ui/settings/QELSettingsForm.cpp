#include "ui/settings/QELSettingsForm.h"

#include "ui/kit/QELCard.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELTextStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lumivane {

namespace {

// The card behind a section's rows, with hairlines between the rows that show.
class FormCard final : public QELCard {
public:
    explicit FormCard(QWidget* parent) : QELCard(Variant::grouped, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QELCard::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QELPalette::color(look(variant()).edgeColor), 1));
        bool first = true;
        for (QObject* child : children()) {
            auto* row = qobject_cast<QWidget*>(child);
            if (!row || !row->isVisibleTo(this)) continue;
            if (!first) painter.drawLine(QPointF(12, row->y() + 0.5), QPointF(width() - 12, row->y() + 0.5));
            first = false;
        }
    }
};

} // namespace

QELFormSection::QELFormSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(5);
    if (!header.isEmpty()) {
        header_ = qelLabel(header, QELTextStyle::headline, false, true, this);
        header_->setObjectName("sectionHeader");
        header_->setContentsMargins(4, 0, 0, 0);
        qelSetWrappingPolicy(*header_, QSizePolicy::Preferred, QSizePolicy::Maximum);
        outer->addWidget(header_);
    }
    auto* card = new FormCard(this);
    card_ = card;
    rows_ = &card->content();
    outer->addWidget(card_);
    outer->addStretch(1); // height to spare stays below the card
}

void QELFormSection::addRow(QWidget* row) {
    insertRow(rows_->count(), row);
}

void QELFormSection::insertRow(int index, QWidget* row) {
    // A row hidden on purpose stays hidden; any other shows with the section.
    const bool hidden = row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide);
    row->setParent(card_);
    // A row that lays out rows of its own keeps its margins.
    if (auto* layout = row->layout(); layout && !row->property(kKeepMargins).toBool())
        layout->setContentsMargins(12, 7, 12, 7);
    rows_->insertWidget(index, row);
    if (!hidden) row->show();
}

void QELFormSection::removeRowsFrom(int first) {
    removeRows(first, rows_->count() - first);
}

void QELFormSection::removeRows(int first, int count) {
    for (int i = 0; i < count && first < rows_->count(); ++i) {
        QLayoutItem* item = rows_->takeAt(first);
        // Later, not now: the row may hold the button whose click led here.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

int QELFormSection::rowCount() const {
    return rows_->count();
}

QCheckBox* qelRowSwitch(const char* objectName, const QString& title) {
    auto* box = new QCheckBox;
    box->setObjectName(objectName);
    box->setAccessibleName(title);
    return box;
}

QLabel* qelFormTitle(const QString& text) {
    auto* label = qelLabel(text, QELTextStyle::body, false, true);
    label->setObjectName("rowTitle");
    return label;
}

QLabel* qelFormNote(const QString& text) {
    auto* label = qelLabel(text, QELTextStyle::callout, true, true);
    label->setObjectName("rowNote");
    return label;
}

QWidget* qelFormRow(QWidget* title, const QString& secondary, QWidget* control) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    texts->addWidget(title);
    if (!secondary.isEmpty())
        texts->addWidget(qelFormNote(secondary));
    else
        texts->setAlignment(title, Qt::AlignVCenter); // a lone title stands beside its control's middle
    line->addLayout(texts, 1);
    if (control) line->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

QWidget* qelFormRow(const QString& title, const QString& secondary, QWidget* control) {
    return qelFormRow(qelFormTitle(title), secondary, control);
}

QELSettingsPane::QELSettingsPane(int height, QWidget* parent) : QScrollArea(parent) {
    setFixedSize(kWidth, height);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    auto* content = new QWidget;
    content->setObjectName("paneContent");
    // The column's height follows its width. Its minimum height would count every wrapping text at
    // its narrowest, taller than it ever is, and keep a scroll bar up in a pane that fits.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(20, 14, 20, 14);
    column_->setSpacing(12);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

void QELSettingsPane::finish() {
    column_->addStretch(1);
}

} // namespace lumivane
