#pragma once
#include "model/QELPhase.h"
#include "ui/main/QELMainContext.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace lumivane {

// The phase key: the identity of the shown phase view. Payloads never enter it.
std::string qelPhaseKey(const QELPhase& phase);

// One page of the main window: lives as long as its phase key, and updates in place on refresh().
class QELPhasePage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh() = 0;
    // Builds the content again in the context's current language, keeping what the person did.
    virtual void retranslate() = 0;
};

// A page whose content is built from the phase and a few published values of the model, and built
// again only when one of them changed.
class QELBuiltPage final : public QELPhasePage {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(const QELMainContext&, const QELPhase&)>;
    QELBuiltPage(const QELMainContext& context, Builder builder, QWidget* parent = nullptr);
    void refresh() override;
    void retranslate() override;

private:
    struct Inputs {
        QELPhase phase;
        std::vector<bool> flags;
        bool operator==(const Inputs&) const = default;
    };
    Inputs inputs() const;

    const QELMainContext& context_;
    Builder builder_;
    std::optional<Inputs> shown_;
    QWidget* content_ = nullptr;
};

// The phase views the main window builds itself.
QWidget* qelPermissionView(const QELMainContext& context, const QELPhase& phase);
QWidget* qelSearchingView(const QELMainContext& context, const QELPhase& phase);
QWidget* qelChooseView(const QELMainContext& context, const QELPhase& phase);
QWidget* qelReadyView(const QELMainContext& context, const QELPhase& phase);
QWidget* qelConnectingView(const QELMainContext& context, const QELPhase& phase);
QWidget* qelConnectedView(const QELMainContext& context, const QELPhase& phase);
QWidget* qelInterruptedView(const QELMainContext& context, const QELPhase& phase);
QWidget* qelOwnDesktopView(const QELMainContext& context, const QELPhase& phase);

} // namespace lumivane
