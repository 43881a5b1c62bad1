#pragma once
#include "model/KGConsoleValues.h"
#include "model/QELTexts.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace lumivane {

class KGShortcutRecorderButton;

// Edits one session's input bindings through the console model: a header with the title and Add,
// then the empty text or one row per binding (on/off, trigger, arrow, action, delete), then the
// details. Every change goes straight to the model; the owner calls refresh() when the list may
// have changed. A list with the same bindings in the same order updates its rows in place, so a
// recorder keeps working while its own binding changes.
class KGInputBindingsView final : public QWidget {
public:
    KGInputBindingsView(KGConsoleBindings bindings, KGDisplaySenderLanguage language,
                        QWidget* parent = nullptr);

    // Re-reads the bindings.
    void refresh();

private:
    struct Row {
        std::string id;
        QWidget* widget = nullptr;
        QCheckBox* enabled = nullptr;
        KGShortcutRecorderButton* trigger = nullptr;
        KGShortcutRecorderButton* action = nullptr;
    };

    void add();
    void remove(const std::string& id);
    void edit(const std::string& id, const std::function<void(KGInputBinding&)>& change);
    Row makeRow(const KGInputBinding& binding);

    KGConsoleBindings bindings_;
    QELTexts texts_;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<Row> rows_;
};

} // namespace lumivane
