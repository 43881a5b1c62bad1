#pragma once
#include "model/QELStrings.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

namespace lumivane {

class QELSenderModel;

// The capsule that floats over the bottom of the settings window while the model reconnects to
// apply a changed setting: a spinner and one line, fading in and out over 0.2 s (at once when
// motion is reduced). Its owner places it; it follows the model by itself.
class QELReconnectNotice final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMilliseconds = 200;
    static constexpr int kBottomGap = 14;

    QELReconnectNotice(QELSenderModel& model, QELStrings strings, QWidget* parent = nullptr);

    // Whether the notice is wanted now (it may still be fading out when false).
    bool showing() const { return showing_; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QELSenderModel& model_;
    QGraphicsOpacityEffect* opacity_;
    QPointer<QPropertyAnimation> fade_;
    QLabel* label_;
    bool showing_ = false;
};

} // namespace lumivane
