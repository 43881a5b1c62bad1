#pragma once
#include <QObject>
#include <QString>

namespace lumivane {

// What the brightness HUD draws; the view re-reads it on changed().
class QELBrightnessHUDModel : public QObject {
    Q_OBJECT
public:
    // The wide top-right bar belongs to a desktop generation this system never reports.
    static constexpr bool kCompactLayout = false;

    explicit QELBrightnessHUDModel(QObject* parent = nullptr) : QObject(parent) {}

    double level() const { return level_; }
    const QString& label() const { return label_; }
    bool solid() const { return solid_; }
    bool outlined() const { return outlined_; }
    bool compact() const { return kCompactLayout; }

    // Every field at once, with one changed() when something differs.
    void set(double level, const QString& label, bool solid, bool outlined);
    // The level in whole percent, rounded half away from zero.
    int percent() const;

Q_SIGNALS:
    void changed();

private:
    double level_ = 1.0;
    QString label_;
    bool solid_ = false;
    bool outlined_ = false;
};

} // namespace lumivane
