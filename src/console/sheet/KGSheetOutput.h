#pragma once
#include "console/sheet/KGSheetKit.h"
#include "console/sheet/KGSheetTexts.h"
#include "service/KGDisplaySenderService.h"

#include <QComboBox>
#include <QPointer>

#include <array>

class QPushButton;

namespace lumivane {

class KGInputBindingsView;

// How the session's picture and sound leave this computer, and how keyboard and mouse are
// shared. Settings other surfaces own are shown read-only with a hint naming where they change;
// the codec and the way control moves between receivers are the section's own two controls.
class KGSheetOutput final : public QWidget {
public:
    KGSheetOutput(KGDisplaySenderService& service, KGDisplaySenderSession& session, QWidget* parent);
    void refresh();

private:
    struct Warning {
        KGSheetCard* card = nullptr;
        QLabel* title = nullptr;
        QLabel* body = nullptr;
        QPushButton* action = nullptr;
    };
    Warning makeWarning(KGSheetTexts::Warning which, const char* objectName);
    void refreshBindings(bool shown);

    KGDisplaySenderService& service_;
    KGDisplaySenderSession& session_;
    KGSheetRow* sourceRow_;
    KGSheetRow* profileRow_;
    KGSheetRow* codecRow_;
    KGSheetRow* renderRow_;
    KGSheetRow* soundRow_;
    KGSheetRow* roleRow_;
    KGSheetRow* gestureRow_;
    QComboBox* codec_;
    QComboBox* gesture_;
    KGSheetCard* bindingsCard_;
    QPointer<KGInputBindingsView> bindings_;
    KGDisplaySenderLanguage bindingsLanguage_ = KGDisplaySenderLanguage::english;
    std::array<Warning, 4> warnings_;
};

} // namespace lumivane
