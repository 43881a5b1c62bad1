#pragma once
#include <QWidget>

namespace lumivane {

// The small state pictures of checks and warnings, drawn in their roles' colours: passed,
// needing attention, still pending.
class QELStateSymbol final : public QWidget {
public:
    enum class Kind { passed, attention, pending };
    explicit QELStateSymbol(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

} // namespace lumivane
