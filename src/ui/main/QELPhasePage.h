#pragma once
#include "model/QELPhase.h"
#include "ui/main/QELMainContext.h"

#include <QWidget>

#include <string>

namespace lumivane {

// The phase key: the identity of the shown phase view. Payloads never enter it.
std::string qelPhaseKey(const QELPhase& phase);

// One page of the main window, one per phase key. It builds its widgets once and shows the model
// through refresh(), which re-reads everything the page shows (texts, enabled states, which rows
// show), so a value that changes under the same phase shows at once.
class QELPhasePage : public QWidget {
    Q_OBJECT
public:
    explicit QELPhasePage(const QELMainContext& context, QWidget* parent = nullptr);

    virtual void refresh() = 0;
    // The page's key is no longer the window's: what the person typed goes with it.
    virtual void leave() {}

    // A page under another in the window's stack takes no room, so the window keeps the size of
    // the page on top (a stack otherwise takes the largest size of all its pages).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    // The page's one child, built once: it fills the page.
    void setContent(QWidget* content);
    const QELMainContext& context_;

private:
    bool onTop() const;
};

// The pages, one maker per phase key; the main window holds the table of keys and makers.
QELPhasePage* qelPermissionPage(const QELMainContext& context);
QELPhasePage* qelSearchingPage(const QELMainContext& context);
QELPhasePage* qelChoosePage(const QELMainContext& context);
QELPhasePage* qelReadyPage(const QELMainContext& context);
QELPhasePage* qelConnectingPage(const QELMainContext& context);
QELPhasePage* qelConnectedPage(const QELMainContext& context);
QELPhasePage* qelInterruptedPage(const QELMainContext& context);
QELPhasePage* qelOwnDesktopPage(const QELMainContext& context);
QELPhasePage* qelPairingPage(const QELMainContext& context);

} // namespace lumivane
