#pragma once
#include "ui/kit/QELCard.h"

#include <QString>

class QLabel;

namespace lumivane {

class QELSymbol;

// A capsule stating one status line; a healthy state leads with a green check. The text is shown
// as it is given (already translated), never as markup.
class QELConsoleStatusChip : public QELCard {
    Q_OBJECT
public:
    explicit QELConsoleStatusChip(QWidget* parent = nullptr);

    void setStatus(const QString& text, bool healthy);
    QString text() const;
    bool healthy() const { return healthy_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QELSymbol* check_;
    QLabel* label_;
    bool healthy_ = false;
};

} // namespace lumivane
