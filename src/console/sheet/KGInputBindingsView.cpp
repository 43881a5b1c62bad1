#include "console/sheet/KGInputBindingsView.h"

#include "console/sheet/KGShortcutRecorderButton.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELLabels.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace lumivane {

KGInputBindingsView::KGInputBindingsView(KGConsoleBindings bindings, KGDisplaySenderLanguage language,
                                         QWidget* parent)
    : QWidget(parent), bindings_(std::move(bindings)), texts_(language) {
    setObjectName("inputBindingsView");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = qelSectionHeading("title", QELPalette::Role::secondaryText);
    title->setText(texts_("sender.input_bindings.title"));
    header->addWidget(title);
    header->addStretch(1);
    auto* add = qelButton(QStringLiteral("+ ") + texts_("sender.input_bindings.add"), "add",
                          QELButtonKind::plain, false);
    connect(add, &QPushButton::clicked, this, [this] { this->add(); });
    header->addWidget(add);
    layout->addLayout(header);

    empty_ = qelFootnote("empty");
    empty_->setText(texts_("sender.input_bindings.empty"));
    layout->addWidget(empty_);

    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(6);
    layout->addLayout(rowsLayout_);

    auto* details = qelFootnote("details");
    details->setText(texts_("sender.input_bindings.details"));
    layout->addWidget(details);
    layout->addStretch(1);

    refresh();
}

void KGInputBindingsView::add() {
    auto bindings = bindings_.read();
    // ⌃⌥← types ⌃←.
    bindings.push_back(KGInputBinding::make(KGInputShortcut{123, 3}, KGInputShortcut{123, 1}, true));
    bindings_.write(std::move(bindings));
}

void KGInputBindingsView::remove(const std::string& id) {
    auto bindings = bindings_.read();
    std::erase_if(bindings, [&](const KGInputBinding& b) { return b.id == id; });
    bindings_.write(std::move(bindings));
}

void KGInputBindingsView::edit(const std::string& id, const std::function<void(KGInputBinding&)>& change) {
    auto bindings = bindings_.read();
    for (auto& binding : bindings)
        if (binding.id == id) change(binding);
    bindings_.write(std::move(bindings));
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
    row.enabled->setAccessibleName(texts_("sender.input_bindings.enabled"));
    connect(row.enabled, &QCheckBox::toggled, this,
            [this, id](bool on) { edit(id, [on](KGInputBinding& b) { b.enabled = on; }); });
    layout->addWidget(row.enabled);

    row.trigger = new KGShortcutRecorderButton(binding.trigger, texts_.language());
    row.trigger->setObjectName("trigger");
    row.trigger->onRecorded(
        [this, id](const KGInputShortcut& s) { edit(id, [s](KGInputBinding& b) { b.trigger = s; }); });
    layout->addWidget(row.trigger);

    auto* arrow = qelPlainLabel("arrow", qelFont(QELTextStyle::callout), QELPalette::Role::secondaryText);
    arrow->setText(QStringLiteral("→"));
    layout->addWidget(arrow);

    row.action = new KGShortcutRecorderButton(binding.action, texts_.language());
    row.action->setObjectName("action");
    row.action->onRecorded(
        [this, id](const KGInputShortcut& s) { edit(id, [s](KGInputBinding& b) { b.action = s; }); });
    layout->addWidget(row.action);

    auto* remove = new QToolButton;
    remove->setObjectName("delete");
    remove->setAutoRaise(true);
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(texts_("sender.input_bindings.delete"));
    remove->setAccessibleName(texts_("sender.input_bindings.delete"));
    connect(remove, &QToolButton::clicked, this, [this, id] { this->remove(id); });
    layout->addWidget(remove);
    layout->addStretch(1);
    return row;
}

void KGInputBindingsView::refresh() {
    const auto bindings = bindings_.read();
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
