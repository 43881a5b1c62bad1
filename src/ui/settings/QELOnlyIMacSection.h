#pragma once
#include "model/QELOnlyIMacRules.h"
#include "model/QELStrings.h"
#include "ui/settings/QELSettingsForm.h"

#include <QPointer>

#include <map>

class QLabel;
class QPropertyAnimation;
class QPushButton;

namespace lumivane {

class QELSenderModel;

// The "use only the receiver" checklist at the bottom of the General pane. On a computer with a
// built-in screen it folds under its summary line; without one it stands open under a header. Each
// row says whether its condition holds and offers the model's fix where there is one. The sharing
// facts are read again when it shows and each time the program becomes active.
class QELOnlyIMacSection final : public QELFormSection {
    Q_OBJECT
public:
    static constexpr int kFoldMilliseconds = 200;

    QELOnlyIMacSection(QELSenderModel& model, QELStrings strings, bool expanded, QWidget* parent = nullptr);

    bool expanded() const { return expanded_; }
    void toggle();
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct RowWidgets {
        QLabel* title;
        QWidget* passed;
        QLabel* off;
        QPushButton* fix;
    };
    QWidget* makeRow(QELOnlyIMacRules::Row row);
    void fold(bool animated);

    QELSenderModel& model_;
    QELStrings strings_;
    bool folding_;
    bool expanded_;
    QPushButton* summary_ = nullptr;
    QWidget* list_;
    std::map<QELOnlyIMacRules::Row, RowWidgets> rows_;
    QPointer<QPropertyAnimation> animation_;
};

} // namespace lumivane
