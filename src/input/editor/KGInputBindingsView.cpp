#include "input/editor/KGInputBindingsView.h"

#include "input/editor/KGShortcutRecorderButton.h"
#include "support/KGLocalizationStore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace lumivane {

namespace {
// Secondary text: the palette's placeholder colour.
void makeSecondary(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

QFont scaled(QFont font, double factor, bool semibold = false) {
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}
} // namespace

namespace {

KGInputBindingsPort portOf(KGDisplaySenderSession& session) {
    QPointer<KGDisplaySenderSession> held(&session);
    return {[held] { return held ? held->inputBindings() : std::vector<KGInputBinding>{}; },
            [held](std::vector<KGInputBinding> bindings) {
                if (held) held->setInputBindings(std::move(bindings));
            }};
}

} // namespace

KGInputBindingsView::KGInputBindingsView(KGDisplaySenderSession& session, KGDisplaySenderLanguage language,
                                         QWidget* parent)
    : KGInputBindingsView(portOf(session), language, parent) {
    connect(&session, &KGDisplaySenderSession::changed, this, [this] { refresh(); });
}

KGInputBindingsView::KGInputBindingsView(KGInputBindingsPort port, KGDisplaySenderLanguage language,
                                         QWidget* parent)
    : QWidget(parent), port_(std::move(port)), language_(language) {
    setObjectName("inputBindingsView");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QString::fromStdString(text("sender.input_bindings.title")));
    title->setObjectName("title");
    title->setTextFormat(Qt::PlainText);
    title->setFont(scaled(font(), 0.92, true));
    makeSecondary(title);
    header->addWidget(title);
    header->addStretch(1);
    auto* add =
        new QPushButton(QStringLiteral("+ ") + QString::fromStdString(text("sender.input_bindings.add")));
    add->setObjectName("add");
    connect(add, &QPushButton::clicked, this, [this] { this->add(); });
    header->addWidget(add);
    layout->addLayout(header);

    empty_ = new QLabel(QString::fromStdString(text("sender.input_bindings.empty")));
    empty_->setObjectName("empty");
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    empty_->setFont(scaled(font(), 0.85));
    makeSecondary(empty_);
    layout->addWidget(empty_);

    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(6);
    layout->addLayout(rowsLayout_);

    auto* details = new QLabel(QString::fromStdString(text("sender.input_bindings.details")));
    details->setObjectName("details");
    details->setTextFormat(Qt::PlainText);
    details->setWordWrap(true);
    details->setFont(scaled(font(), 0.85));
    makeSecondary(details);
    layout->addWidget(details);
    layout->addStretch(1);

    refresh();
}

std::string KGInputBindingsView::text(const char* key) const {
    return KGLocalizationStore::shared().string(key, language_);
}

void KGInputBindingsView::add() {
    auto bindings = port_.read();
    // ⌃⌥← types ⌃←.
    bindings.push_back(KGInputBinding::make(KGInputShortcut{123, 3}, KGInputShortcut{123, 1}, true));
    port_.write(std::move(bindings));
}

void KGInputBindingsView::remove(const std::string& id) {
    auto bindings = port_.read();
    std::erase_if(bindings, [&](const KGInputBinding& b) { return b.id == id; });
    port_.write(std::move(bindings));
}

void KGInputBindingsView::edit(const std::string& id, const std::function<void(KGInputBinding&)>& change) {
    auto bindings = port_.read();
    for (auto& binding : bindings)
        if (binding.id == id) change(binding);
    port_.write(std::move(bindings));
}

KGInputBindingsView::Row KGInputBindingsView::makeRow(const KGInputBinding& binding) {
    Row row;
    row.id = binding.id;
    row.widget = new QWidget;
    row.widget->setObjectName("binding");
    auto* layout = new QHBoxLayout(row.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const std::string id = binding.id;

    row.enabled = new QCheckBox;
    row.enabled->setObjectName("enabled");
    connect(row.enabled, &QCheckBox::toggled, this,
            [this, id](bool on) { edit(id, [on](KGInputBinding& b) { b.enabled = on; }); });
    layout->addWidget(row.enabled);

    row.trigger = new KGShortcutRecorderButton(binding.trigger, language_);
    row.trigger->setObjectName("trigger");
    row.trigger->onRecorded(
        [this, id](const KGInputShortcut& s) { edit(id, [s](KGInputBinding& b) { b.trigger = s; }); });
    layout->addWidget(row.trigger);

    auto* arrow = new QLabel(QStringLiteral("→"));
    arrow->setObjectName("arrow");
    arrow->setFont(scaled(font(), 0.85));
    makeSecondary(arrow);
    layout->addWidget(arrow);

    row.action = new KGShortcutRecorderButton(binding.action, language_);
    row.action->setObjectName("action");
    row.action->onRecorded(
        [this, id](const KGInputShortcut& s) { edit(id, [s](KGInputBinding& b) { b.action = s; }); });
    layout->addWidget(row.action);

    auto* remove = new QToolButton;
    remove->setObjectName("delete");
    remove->setAutoRaise(true);
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(QStringLiteral("Delete"));
    connect(remove, &QToolButton::clicked, this, [this, id] { this->remove(id); });
    layout->addWidget(remove);
    layout->addStretch(1);
    return row;
}

void KGInputBindingsView::refresh() {
    const auto bindings = port_.read();
    const bool sameRows = std::equal(bindings.begin(), bindings.end(), rows_.begin(), rows_.end(),
                                     [](const KGInputBinding& b, const Row& r) { return b.id == r.id; });
    if (!sameRows) {
        for (Row& row : rows_) {
            row.widget->hide();
            row.widget->deleteLater(); // a row's own button may be the caller
        }
        rows_.clear();
        for (const auto& binding : bindings) {
            rows_.push_back(makeRow(binding));
            rowsLayout_->addWidget(rows_.back().widget);
            rows_.back().widget->show(); // a shown view does not show children added later
        }
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        const QSignalBlocker blocker(rows_[i].enabled);
        rows_[i].enabled->setChecked(bindings[i].enabled);
        if (!rows_[i].trigger->recording()) rows_[i].trigger->setShortcut(bindings[i].trigger);
        if (!rows_[i].action->recording()) rows_[i].action->setShortcut(bindings[i].action);
    }
    empty_->setVisible(bindings.empty());
}

} // namespace lumivane
