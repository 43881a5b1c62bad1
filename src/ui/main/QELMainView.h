#pragma once
#include "ui/main/QELMainContext.h"
#include "ui/main/QELPhasePage.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>

class QAbstractAnimation;
class QStackedWidget;
class QToolButton;

namespace lumivane {

class QELLiveRegion;
class QELNote;
class QELSenderModel;

// The main window's content: a header (icon, product name, About), a divider and a stack of phase
// pages, one per phase key, each made when its key first comes and kept. The model's changed()
// refreshes the page of the current key in place. A key change fades the old page out (0.08 s)
// and the new one in (0.12 s, after 0.08 s), at once with reduced motion, and announces the new
// phase's status line; that line is announced again whenever its text changes, under the same key
// or with the language. The first showing announces nothing. Above the pages, one line says when
// this start found the settings file unusable and set it aside.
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
    // The page of the current key (during a fade, the incoming one).
    QELPhasePage* phaseView() const;
    QELLiveRegion& announcer() const { return *live_; }

    void refresh();
    // Shows everything in another language at once: the page refreshes in place (no fade), so what
    // the person typed and where the focus was stay; the status line is announced in the new language.
    void setStrings(QELStrings strings);
    const QELStrings& strings() const { return context_.strings; }

    // As wide as the view is fixed: a window of the view alone (a snapshot, a test's picture) takes
    // the height its wrapping texts need at that width, not at the wider one its pages would like.
    QSize sizeHint() const override;

private:
    QELPhasePage& page(const std::string& key);
    void swapTo(QELPhasePage& next);
    void settleFade();
    void fadeIn(QELPhasePage& incoming);
    QToolButton* makeMenuButton();
    void refreshMenuButton();

    QELMainContext context_;
    QStackedWidget* stack_;
    QToolButton* about_;
    QToolButton* menuButton_ = nullptr; // only with a menu to adopt
    QELLiveRegion* live_;
    QELNote* setAside_;
    std::map<std::string, QELPhasePage*> pages_;
    std::string key_;
    // The status line of the shown phase, as last said or first shown.
    QString status_;
    // The fade under way, and the page it takes off screen.
    QPointer<QAbstractAnimation> fade_;
    QPointer<QELPhasePage> leaving_;
};

} // namespace lumivane
