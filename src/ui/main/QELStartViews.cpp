// The pages before any receiver is in use: permission, searching and choose.
#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELCard.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELSymbol.h"
#include "ui/main/QELPhasePage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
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

// A numbered step: the circle and its text, which the page fills.
QWidget* step(int number, QLabel*& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new StepNumber(number), 0, Qt::AlignTop);
    text = qelLabel({}, QELTextStyle::body, false, true);
    layout->addWidget(text, 1);
    return row;
}

class PermissionPage final : public QELPhasePage {
public:
    explicit PermissionPage(const QELMainContext& c) : QELPhasePage(c) {
        open_ = qelButton({}, "openPermissions", QELButtonKind::prominent, true);
        QObject::connect(open_, &QPushButton::clicked, this,
                         [this] { context_.actions.requestScreenRecording(); });
        restart_ = qelButton({}, "restartApp", QELButtonKind::link, false);
        QObject::connect(restart_, &QPushButton::clicked, this,
                         [this] { context_.actions.restartAfterPermissionChange(); });
        hint_ = qelLabel({}, QELTextStyle::callout, true, true);
        body_ = new QELPhaseText({});
        layout_ = new QELPhaseLayout({{},
                                      false,
                                      new QELSymbol("rectangle.dashed.badge.record", std::nullopt),
                                      {body_},
                                      qelColumn(12, {open_, qelColumn(4, {hint_, restart_})})});
        bindDefaultKey(*open_, *open_);
        setContent(layout_);
    }

    void refresh() override {
        const QELMainContext& c = context_;
        // A compositor that holds its names but does not answer is named so, as the Permissions
        // window does.
        const bool unanswered = c.model.phase().cause() == QELFailureCause::compositorSilent;
        layout_->setTitle(qelText(c.strings.permissionTitleFor(unanswered)));
        // It says the program goes on once the compositor answers only while something does (a
        // start waits, or a session still shows), as the Permissions window does.
        body_->setText(qelText(c.strings.permissionBodyFor(unanswered, c.model.goesOnOnceReadable())));
        open_->setText(qelButtonTitle(c.text("main.start.open_permissions")));
        // Such a compositor is asked again by itself, and the page goes once it answers: no reopening.
        hint_->setText(c.text(unanswered ? "main.start.if_compositor_never_answers"
                                         : "main.start.if_still_asks_after_you"));
        restart_->setText(qelButtonTitle(qelText(c.strings.permissionRestart())));
        restart_->setVisible(!unanswered);
    }

private:
    QELPhaseLayout* layout_;
    QELPhaseText* body_;
    QPushButton* open_;
    QPushButton* restart_;
    QLabel* hint_;
};

class SearchingPage final : public QELPhasePage {
public:
    explicit SearchingPage(const QELMainContext& c) : QELPhasePage(c) {
        auto* picture = new QWidget;
        auto* pictureRow = new QHBoxLayout(picture);
        pictureRow->setContentsMargins(0, 0, 0, 0);
        pictureRow->setSpacing(10);
        pictureRow->addWidget(new QELSymbol("laptopcomputer", std::nullopt, 30));
        link_ = new QELSymbol("cable.connector.horizontal", std::nullopt, 30);
        pictureRow->addWidget(link_);
        pictureRow->addWidget(new QELSymbol("desktopcomputer", std::nullopt, 30));
        pictureRow->addStretch();

        auto* steps = new QWidget;
        auto* stepsLayout = new QVBoxLayout(steps);
        stepsLayout->setContentsMargins(0, 4, 0, 0);
        stepsLayout->setSpacing(8);
        stepsLayout->addWidget(step(1, step1_));
        stepsLayout->addWidget(step(2, step2_));
        hint_ = qelLabel({}, QELTextStyle::callout, true, true);
        stepsLayout->addWidget(hint_);
        layout_ = new QELPhaseLayout({{}, true, picture, {steps}, nullptr});
        setContent(layout_);
    }

    void refresh() override {
        const QELMainContext& c = context_;
        layout_->setTitle(c.text("main.start.looking_receiver"));
        step1_->setText(qelText(c.strings.searchingStep1()));
        // The cable's adapter means nothing to a link over the network.
        const bool network = c.model.connectsOverNetwork();
        link_->setSymbol(network ? "network" : "cable.connector.horizontal", std::nullopt);
        step2_->setText(c.text(network ? "main.start.connect_two_computers_same_network"
                                       : "main.start.connect_two_computers_thunderbolt_cable"));
        hint_->setText(c.text(network ? "main.start.receiver_appears_here"
                                      : "main.start.receiver_appears_here_by_itself"));
    }

private:
    QELPhaseLayout* layout_;
    QELSymbol* link_;
    QLabel* step1_ = nullptr;
    QLabel* step2_ = nullptr;
    QLabel* hint_;
};

// One receiver of the list: its card, name, detail and button; the page fills and shows as many
// rows as there are receivers.
struct ReceiverRow {
    QFrame* card;
    QLabel* name;
    QLabel* detail;
    QPushButton* use;
};

class ChoosePage final : public QELPhasePage {
public:
    explicit ChoosePage(const QELMainContext& c) : QELPhasePage(c) {
        auto* list = new QWidget;
        rows_ = new QVBoxLayout(list);
        rows_->setContentsMargins(0, 0, 0, 0);
        rows_->setSpacing(8);
        layout_ = new QELPhaseLayout({{}, false, new QELSymbol("desktopcomputer", std::nullopt), {}, list});
        setContent(layout_);
    }

    void refresh() override {
        const QELMainContext& c = context_;
        layout_->setTitle(c.text("main.start.choose_receiver"));
        receivers_ = c.model.phase().receivers();
        while (shown_.size() < receivers_.size())
            shown_.push_back(addRow(int(shown_.size())));
        for (size_t index = 0; index < shown_.size(); ++index) {
            const ReceiverRow& row = shown_[index];
            row.card->setVisible(index < receivers_.size());
            if (index >= receivers_.size()) continue;
            const QELReceiver& receiver = receivers_[index];
            row.card->setAccessibleName(qelText(receiver.name));
            row.name->setText(qelText(receiver.name));
            // A name alone sits level with the button.
            row.name->setAlignment(Qt::AlignLeft |
                                   (receiver.detail.empty() ? Qt::AlignVCenter : Qt::AlignTop));
            row.detail->setText(qelText(receiver.detail));
            row.detail->setVisible(!receiver.detail.empty());
            row.use->setText(qelButtonTitle(c.text("main.start.use_display")));
        }
    }

private:
    ReceiverRow addRow(int index) {
        ReceiverRow row;
        auto* card = new QELCard(QELCard::Variant::listRow);
        row.card = card;
        row.card->setObjectName(QString("receiverRow%1").arg(index));
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        card->content().addLayout(line);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        row.name = qelLabel({}, QELTextStyle::headline, false, true);
        texts->addWidget(row.name);
        row.detail = qelLabel({}, QELTextStyle::callout, true, true);
        texts->addWidget(row.detail);
        line->addLayout(texts, 1);
        row.use = qelButton({}, QString("useAsDisplay%1").arg(index), QELButtonKind::plain, false);
        QObject::connect(row.use, &QPushButton::clicked, this, [this, index] {
            if (size_t(index) < receivers_.size()) context_.actions.connect(receivers_[size_t(index)]);
        });
        line->addWidget(row.use, 0, Qt::AlignVCenter);
        rows_->addWidget(row.card);
        return row;
    }

    QELPhaseLayout* layout_;
    QVBoxLayout* rows_;
    std::vector<ReceiverRow> shown_;
    std::vector<QELReceiver> receivers_;
};

} // namespace

QELPhasePage* qelPermissionPage(const QELMainContext& context) {
    return new PermissionPage(context);
}

QELPhasePage* qelSearchingPage(const QELMainContext& context) {
    return new SearchingPage(context);
}

QELPhasePage* qelChoosePage(const QELMainContext& context) {
    return new ChoosePage(context);
}

} // namespace lumivane
