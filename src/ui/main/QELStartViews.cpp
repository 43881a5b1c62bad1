// The views before any receiver is in use: permission, searching and choose.
#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELSymbol.h"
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
    auto* open = qelButton(c.text("Open System Settings", "打开系统设置"), "openSystemSettings",
                           QELButtonKind::prominent, true);
    QObject::connect(open, &QPushButton::clicked, [a = c.actions] { a.requestScreenRecording(); });
    auto* restart =
        qelButton(qelText(c.strings.permissionRestart()), "restartApp", QELButtonKind::link, false);
    QObject::connect(restart, &QPushButton::clicked, [a = c.actions] { a.restartAfterPermissionChange(); });
    auto* hint = qelLabel(c.text("If it still asks after you allowed it, reopen the app once.",
                                 "如果允许之后仍然提示，重新打开一次 App。"),
                          QELTextStyle::callout, true, true);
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
    stepsLayout->addWidget(
        step(2, c.text("Connect the two computers with a Thunderbolt cable.", "用雷雳线连接两台电脑。")));
    stepsLayout->addWidget(qelLabel(c.text("Your receiver appears here by itself. A 2014 or 2015 iMac needs "
                                           "Apple’s Thunderbolt 3 (USB-C) to Thunderbolt 2 Adapter.",
                                           "接收端会自己出现在这里。2014、2015 款 iMac 需要 Apple 雷雳 3 "
                                           "(USB-C) 至雷雳 2 转换器。"),
                                    QELTextStyle::callout, true, true));
    return new QELPhaseLayout(
        {c.text("Looking for your receiver", "正在找你的接收端"), true, cable, {steps}, nullptr});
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
        auto* use = qelButton(c.text("Use as Display", "用作显示器"), QString("useAsDisplay%1").arg(index),
                              QELButtonKind::plain, false);
        QObject::connect(use, &QPushButton::clicked, [a = c.actions, receiver] { a.connect(receiver); });
        line->addWidget(use, 0, Qt::AlignVCenter);
        rows->addWidget(row);
        ++index;
    }
    return new QELPhaseLayout({c.text("Choose your receiver", "选择你的接收端"),
                               false,
                               new QELSymbol("desktopcomputer", std::nullopt),
                               {},
                               list});
}

} // namespace lumivane
