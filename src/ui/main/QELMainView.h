#pragma once
#include "ui/main/QELMainContext.h"
#include "ui/main/QELPhasePage.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class QToolButton;
class QVBoxLayout;

namespace lumivane {

class QELLiveRegion;
class QELSenderModel;

// The main window's content: a header (icon, product name, About), a divider and exactly one
// phase view, kept as long as its phase key. A key change fades the old view out (0.08 s) and the
// new one in (0.12 s, after 0.08 s), at once with reduced motion, and announces the new phase's
// status line; the first showing announces nothing.
class QELMainView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kPhaseMinimumHeight = 250;
    static constexpr int kPadding = 24;
    static constexpr int kFadeOutMs = 80;
    static constexpr int kFadeInMs = 120;

    QELMainView(QELSenderModel& model, QELStrings strings, QELMainActions actions, QWidget* parent = nullptr);
    // For tests: a clock for the pairing countdown.
    QELMainView(QELSenderModel& model, QELStrings strings, QELMainActions actions,
                std::function<std::chrono::system_clock::time_point()> now, QWidget* parent = nullptr);
    ~QELMainView() override;

    const std::string& phaseKey() const { return key_; }
    QELPhasePage* phaseView() const { return page_; }
    QELLiveRegion& announcer() const { return *live_; }

    void refresh();
    // Shows everything in another language at once: the phase view is built again in place (no
    // fade, no announcement) and keeps what the person typed and where the focus was.
    void setStrings(QELStrings strings);
    const QELStrings& strings() const { return context_.strings; }

private:
    QELPhasePage* makePage(const std::string& key);
    void swapTo(QELPhasePage* next);
    QToolButton* makeMenuButton();
    void refreshMenuButton();

    QELMainContext context_;
    QVBoxLayout* area_;
    QToolButton* about_;
    QToolButton* menuButton_ = nullptr; // only with a menu to adopt
    QELLiveRegion* live_;
    QPointer<QELPhasePage> page_;
    QPointer<QWidget> leaving_;
    std::string key_;
};

} // namespace lumivane
