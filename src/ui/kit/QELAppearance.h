#pragma once
#include "platform/DesktopColorScheme.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace lumivane {

class UserDefaults;

// The program's light or dark look: its own style and palette, chosen by the person's setting
// (LUMIVANE_APPEARANCE, else the "QELAppearance" default: "light" or "dark"), else the desktop's
// colour scheme, else the palette the platform theme gave before this took over; chosen again
// whenever the setting or the scheme changes. Main thread only; one at a time.
class QELAppearance final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSettingKey = "QELAppearance";

    QELAppearance(UserDefaults& defaults, std::unique_ptr<DesktopColorScheme> scheme,
                  QObject* parent = nullptr);
    ~QELAppearance() override;

    bool dark() const { return dark_; }
    // The desktop's own shade, where it tells one (its panels follow it; the person's setting for
    // this program does not).
    std::optional<bool> desktopDark() const;

    // The choice: the setting when it names one, else the scheme when it has one, else the platform.
    static bool decide(const std::optional<std::string>& setting, DesktopColorScheme::Scheme scheme,
                       bool platformDark);

Q_SIGNALS:
    // The program turned light or dark.
    void changed();
    // The desktop's colour scheme changed.
    void desktopChanged();

private:
    void apply();

    UserDefaults& defaults_;
    std::unique_ptr<DesktopColorScheme> scheme_;
    int observer_ = 0;
    bool platformDark_ = false;
    bool dark_ = false;
    bool applied_ = false;
};

} // namespace lumivane
