#include "ui/settings/QELOnlyIMacSection.h"

#include "model/QELDesktopWords.h"
#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELMotion.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELSymbol.h"
#include "ui/kit/QELTextStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivane {

QELOnlyIMacSection::QELOnlyIMacSection(QELSenderModel& model, QELStrings strings, bool expanded,
                                       QWidget* parent)
    : QELFormSection(model.hasBuiltInScreen() ? QString()
                                              : strings.texts()("settings.only_receiver.use_only_receiver"),
                     parent),
      model_(model), strings_(strings), folding_(model.hasBuiltInScreen()), expanded_(expanded) {
    setObjectName("onlyIMacSection");
    if (folding_) {
        // The whole line is the disclosure control.
        summary_ = qelButton({}, "onlyIMacSummary", QELButtonKind::link, false);
        QELPalette::followSheet(*summary_, [] {
            return QString("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                .arg(QELPalette::color(QELPalette::Role::text).name());
        });
        summary_->setFont(qelFont(QELTextStyle::body));
        summary_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        summary_->setIconSize(QSize(12, 12));
        auto* holder = new QWidget;
        holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* line = new QHBoxLayout(holder);
        line->addWidget(summary_, 1);
        addRow(holder);
        connect(summary_, &QPushButton::clicked, this, &QELOnlyIMacSection::toggle);
    }

    list_ = new QWidget;
    list_->setObjectName("onlyIMacList");
    list_->setProperty(kKeepMargins, true);
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* noteHolder = new QWidget;
    auto* noteLine = new QHBoxLayout(noteHolder);
    noteLine->setContentsMargins(12, 9, 12, 9);
    noteLine->addWidget(qelFormNote(strings.texts()("settings.only_receiver.do_once_while_you_can")));
    column->addWidget(noteHolder);
    for (const auto row : QELOnlyIMacRules::kRows)
        column->addWidget(makeRow(row));
    addRow(list_);

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible()) model_.refreshSharingState();
    });
    connect(&model_, &QELSenderModel::changed, this, &QELOnlyIMacSection::refresh);
    fold(false);
    refresh();
}

QWidget* QELOnlyIMacSection::makeRow(QELOnlyIMacRules::Row row) {
    RowWidgets w;
    w.title = qelFormTitle({});
    w.title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* passed = new QELSymbol("checkmark.circle.fill", QELPalette::Role::success, 16);
    passed->setObjectName("passed");
    passed->setAccessibleName(strings_.texts()("settings.only_receiver.passed"));
    w.passed = passed;
    w.off = qelLabel(strings_.texts()("settings.only_receiver.off"), QELTextStyle::body, true, false);
    w.off->setObjectName("off");
    w.fix = qelButton({}, "fix", QELButtonKind::plain, false);
    connect(w.fix, &QPushButton::clicked, this, [this, row] { model_.fixOnlyIMac(row); });

    auto* holder = new QWidget;
    holder->setObjectName(QString("onlyIMac-") + QString::fromUtf8(QELOnlyIMacRules::name(row).data()));
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(12, 7, 12, 7);
    line->setSpacing(12);
    line->addWidget(w.title, 1);
    line->addWidget(w.passed, 0, Qt::AlignVCenter);
    line->addWidget(w.off, 0, Qt::AlignVCenter);
    line->addWidget(w.fix, 0, Qt::AlignVCenter);
    rows_[row] = w;
    return holder;
}

void QELOnlyIMacSection::refresh() {
    using State = QELOnlyIMacRules::State;
    const auto inputs = model_.onlyIMacInputs();
    if (summary_) {
        const QString text = qelText(strings_.onlyIMacSummary(
            QELOnlyIMacRules::readyCount(inputs), static_cast<int>(QELOnlyIMacRules::kRows.size())));
        summary_->setIcon(
            qelSymbolIcon(expanded_ ? "chevron.down" : "chevron.right", QELPalette::Role::muted));
        summary_->setText(qelButtonTitle(text));
        summary_->setAccessibleName(text);
    }
    for (auto& [row, w] : rows_) {
        const State state = QELOnlyIMacRules::state(row, inputs);
        w.title->setText(qelText(strings_.onlyIMacRow(row, state, model_.onlyIMacUnanswered(row, state))));
        const bool done = state == State::done;
        const bool stateOnly = !done && QELOnlyIMacRules::showsStateOnly(row);
        w.passed->setVisible(done);
        w.off->setVisible(stateOnly);
        w.fix->setVisible(!done && !stateOnly);
        if (!done && !stateOnly)
            w.fix->setText(qelButtonTitle(
                state == State::turnOn ? strings_.texts()("settings.only_receiver.turn_on")
                : state == State::openSettings
                    ? strings_.texts()("settings.only_receiver.open")
                    : strings_.texts()(QELDesktopWords::checkSharingButton(model_.desktopPlaces()))));
    }
}

void QELOnlyIMacSection::toggle() {
    expanded_ = !expanded_;
    fold(!QELMotion::reduced());
    refresh();
}

void QELOnlyIMacSection::fold(bool animated) {
    const bool open = !folding_ || expanded_;
    if (animation_) animation_->stop();
    if (!animated) {
        list_->setMaximumHeight(QWIDGETSIZE_MAX);
        list_->setVisible(open);
        return;
    }
    const int full = list_->sizeHint().height();
    list_->setVisible(true);
    animation_ = new QPropertyAnimation(list_, "maximumHeight", this);
    animation_->setDuration(kFoldMilliseconds);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    animation_->setStartValue(open ? 0 : full);
    animation_->setEndValue(open ? full : 0);
    connect(animation_, &QPropertyAnimation::finished, this, [this, open] {
        list_->setMaximumHeight(QWIDGETSIZE_MAX);
        list_->setVisible(open);
    });
    animation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void QELOnlyIMacSection::showEvent(QShowEvent* event) {
    QELFormSection::showEvent(event);
    model_.refreshSharingState();
}

} // namespace lumivane
