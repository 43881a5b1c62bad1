#pragma once
#include "console/sheet/KGSheetTexts.h"
#include "service/KGDisplaySenderService.h"
#include "ui/kit/QELCard.h"
#include "ui/kit/QELRows.h"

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
        QELCard* card = nullptr;
        QLabel* title = nullptr;
        QLabel* body = nullptr;
        QPushButton* action = nullptr;
    };
    Warning makeWarning(KGSheetTexts::Warning which, const char* objectName);
    void refreshBindings(bool shown);

    KGDisplaySenderService& service_;
    KGDisplaySenderSession& session_;
    QELSettingRow* sourceRow_;
    QELSettingRow* profileRow_;
    QELSettingRow* codecRow_;
    QELSettingRow* renderRow_;
    QELSettingRow* soundRow_;
    QELSettingRow* roleRow_;
    QELSettingRow* gestureRow_;
    QComboBox* codec_;
    QComboBox* gesture_;
    QELCard* bindingsCard_;
    QPointer<KGInputBindingsView> bindings_;
    KGDisplaySenderLanguage bindingsLanguage_ = KGDisplaySenderLanguage::english;
    std::array<Warning, 4> warnings_;
};

} // namespace lumivane
