// The views before any receiver is in use: permission, searching and choose.
#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELMainKit.h"
#include "ui/main/QELPhasePage.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivane {

namespace {

// A step number in a small faint circle, on the first line of its text.
class StepNumber final : public QWidget {
public:
    explicit StepNumber(int number) : number_(number) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QELPalette::color(QELPalette::Role::card));
        painter.drawEllipse(rect());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(qelFont(QELTextStyle::headline));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
};

QWidget* step(int number, const QString& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new StepNumber(number), 0, Qt::AlignTop);
    layout->addWidget(qelLabel(text, QELTextStyle::body, false, true), 1);
    return row;
}

} // namespace

QWidget* qelPermissionView(const QELMainContext& c, const QELPhase&) {
    auto* open = qelButton(c.text("main.start.open_system_settings"), "openSystemSettings",
                           QELButtonKind::prominent, true);
    QObject::connect(open, &QPushButton::clicked, [a = c.actions] { a.requestScreenRecording(); });
    auto* restart =
        qelButton(qelText(c.strings.permissionRestart()), "restartApp", QELButtonKind::link, false);
    QObject::connect(restart, &QPushButton::clicked, [a = c.actions] { a.restartAfterPermissionChange(); });
    auto* hint = qelLabel(c.text("main.start.if_still_asks_after_you"), QELTextStyle::callout, true, true);
    auto* reopen = qelColumn(4, {hint, restart});
    auto* layout = new QELPhaseLayout({qelText(c.strings.permissionTitle()),
                                       false,
                                       new QELSymbol("rectangle.dashed.badge.record", std::nullopt),
                                       {new QELPhaseText(qelText(c.strings.permissionBody()))},
                                       qelColumn(12, {open, reopen})});
    bindDefaultKey(*layout, *open);
    return layout;
}

QWidget* qelSearchingView(const QELMainContext& c, const QELPhase&) {
    auto* cable = new QWidget;
    auto* cableRow = new QHBoxLayout(cable);
    cableRow->setContentsMargins(0, 0, 0, 0);
    cableRow->setSpacing(10);
    for (const char* name : {"laptopcomputer", "cable.connector.horizontal", "desktopcomputer"})
        cableRow->addWidget(new QELSymbol(name, std::nullopt, 30));
    cableRow->addStretch();

    auto* steps = new QWidget;
    auto* stepsLayout = new QVBoxLayout(steps);
    stepsLayout->setContentsMargins(0, 4, 0, 0);
    stepsLayout->setSpacing(8);
    stepsLayout->addWidget(step(1, qelText(c.strings.searchingStep1())));
    stepsLayout->addWidget(step(2, c.text("main.start.connect_two_computers_thunderbolt_cable")));
    stepsLayout->addWidget(
        qelLabel(c.text("main.start.receiver_appears_here_by_itself"), QELTextStyle::callout, true, true));
    return new QELPhaseLayout({c.text("main.start.looking_receiver"), true, cable, {steps}, nullptr});
}

QWidget* qelChooseView(const QELMainContext& c, const QELPhase& phase) {
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    int index = 0;
    for (const QELReceiver& receiver : phase.receivers()) {
        auto* row = new QFrame;
        row->setObjectName(QString("receiverRow%1").arg(index));
        row->setAccessibleName(qelText(receiver.name));
        row->setStyleSheet(
            QString("QFrame#%1 { background: %2; border-radius: 10px; }")
                .arg(row->objectName(), QELPalette::color(QELPalette::Role::card).name(QColor::HexArgb)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = qelLabel(qelText(receiver.name), QELTextStyle::headline, false, true);
        // A name alone sits level with the button.
        if (receiver.detail.empty()) name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        texts->addWidget(name);
        if (!receiver.detail.empty())
            texts->addWidget(qelLabel(qelText(receiver.detail), QELTextStyle::callout, true, true));
        line->addLayout(texts, 1);
        auto* use = qelButton(c.text("main.start.use_display"), QString("useAsDisplay%1").arg(index),
                              QELButtonKind::plain, false);
        QObject::connect(use, &QPushButton::clicked, [a = c.actions, receiver] { a.connect(receiver); });
        line->addWidget(use, 0, Qt::AlignVCenter);
        rows->addWidget(row);
        ++index;
    }
    return new QELPhaseLayout({c.text("main.start.choose_receiver"),
                               false,
                               new QELSymbol("desktopcomputer", std::nullopt),
                               {},
                               list});
}

} // namespace lumivane
