#pragma once
#include "input/KGInputBindingsPort.h"
#include "session/KGDisplaySenderSession.h"
#include "support/KGDisplaySenderLanguage.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace lumivane {

class KGShortcutRecorderButton;

// Edits one session's input bindings: a header with the title and Add, then the empty text or
// one row per binding (on/off, trigger, arrow, action, delete), then the details. Every change
// goes straight into the session's list; storing it is the service's business. Rows follow the
// session: a list with the same bindings in the same order updates its rows in place, so a
// recorder keeps working while its own binding changes.
class KGInputBindingsView final : public QWidget {
public:
    // Over the session itself: each change of the session re-reads it.
    KGInputBindingsView(KGDisplaySenderSession& session, KGDisplaySenderLanguage language,
                        QWidget* parent = nullptr);
    // Over a port: the owner calls refresh() when the list may have changed.
    KGInputBindingsView(KGInputBindingsPort port, KGDisplaySenderLanguage language,
                        QWidget* parent = nullptr);

    // Re-reads the session's bindings.
    void refresh();

private:
    struct Row {
        std::string id;
        QWidget* widget = nullptr;
        QCheckBox* enabled = nullptr;
        KGShortcutRecorderButton* trigger = nullptr;
        KGShortcutRecorderButton* action = nullptr;
    };

    std::string text(const char* key) const;
    void add();
    void remove(const std::string& id);
    void edit(const std::string& id, const std::function<void(KGInputBinding&)>& change);
    Row makeRow(const KGInputBinding& binding);

    KGInputBindingsPort port_;
    KGDisplaySenderLanguage language_;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<Row> rows_;
};

} // namespace lumivane
