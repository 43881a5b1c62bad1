#pragma once
#include "console/sheet/KGSheetTexts.h"
#include "ui/kit/QELCard.h"
#include "ui/kit/QELRows.h"

#include <QComboBox>
#include <QPointer>

#include <array>
#include <string>

class QPushButton;

namespace lumivane {

class KGConsoleModel;
class KGInputBindingsView;
struct KGConsoleSessionSettings;

// How the session's picture and sound leave this computer, and how keyboard and mouse are
// shared. Settings other surfaces own are shown read-only with a hint naming where they change;
// the codec and the way control moves between receivers are the section's own two controls.
class KGSheetOutput final : public QWidget {
public:
    KGSheetOutput(KGConsoleModel& model, std::string sessionID, QWidget* parent);
    void refresh(const KGConsoleSessionSettings& settings);

private:
    struct Warning {
        QELCard* card = nullptr;
        QLabel* title = nullptr;
        QLabel* body = nullptr;
        QPushButton* action = nullptr;
    };
    Warning makeWarning(KGSheetTexts::Warning which, const char* objectName);
    void refreshBindings(bool shown);

    KGConsoleModel& model_;
    std::string sessionID_;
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
