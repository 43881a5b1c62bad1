#pragma once
#include <QTimer>
#include <QWidget>

namespace lumivane {

// A small indeterminate progress indicator: a turning arc, still when motion is reduced.
class QELSpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 16;
    explicit QELSpinner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
};

} // namespace lumivane
