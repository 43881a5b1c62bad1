#pragma once
#include "model/QELStrings.h"
#include "ui/main/QELAboutView.h"
#include "ui/settings/QELAdvancedSettings.h"
#include "ui/settings/QELReconnectNotice.h"
#include "ui/settings/QELSettingsNavigation.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;
class QTabBar;

namespace lumivane {

class QELBrightness;
class QELSenderModel;

// The settings window's content: the General, Keyboard & Mouse, Advanced and About panes under a
// tab bar that follows the navigation both ways, 540 wide and as high as the pane shown, with the
// reconnect notice floating over the bottom edge. Over a model with a service the texts follow the
// service's language: a change builds the panes again in the new one.
class QELSettingsView final : public QWidget {
    Q_OBJECT
public:
    using Tab = QELSettingsNavigation::Tab;
    static constexpr int kWidth = QELSettingsPane::kWidth;

    struct Parts {
        // The brightness-keys feature for the General pane; none leaves its row out.
        QELBrightness* brightness = nullptr;
        QELAboutView::Sources about;
        QELAdvancedSettings::Actions advanced;
        bool onlyIMacExpanded = false;
    };

    QELSettingsView(QELSenderModel& model, QELStrings strings, QELSettingsNavigation& navigation, Parts parts,
                    QWidget* parent = nullptr);

    static QString tabTitle(Tab tab, const QELStrings& strings);
    static QString tabSymbol(Tab tab);

    QTabBar& tabBar() const { return *tabs_; }
    QWidget& pane(Tab tab) const;
    QWidget& currentPane() const;
    QELReconnectNotice& notice() const { return *notice_; }
    const QELStrings& strings() const { return strings_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void showTab(Tab tab);
    void placeNotice();
    void followLanguage();

    QELSenderModel& model_;
    QELStrings strings_;
    QELSettingsNavigation& navigation_;
    Parts parts_;
    QTabBar* tabs_;
    QStackedWidget* stack_;
    QPointer<QELReconnectNotice> notice_;
};

} // namespace lumivane
