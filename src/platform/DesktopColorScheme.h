#pragma once
#include <QObject>

#include <memory>

namespace lumivane {

// The desktop's preferred colour scheme, as the XDG desktop portal publishes it
// ("org.freedesktop.appearance" "color-scheme"), and its changes while the program runs. Without a
// portal on the session bus the answer is "no preference" and nothing changes. Main thread only.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    enum class Scheme { noPreference, dark, light };

    virtual Scheme scheme() const = 0;

    // The installed backend's: on Linux it asks the portal on the session bus now, and follows its
    // SettingChanged signal.
    static std::unique_ptr<DesktopColorScheme> forDesktop();

Q_SIGNALS:
    void changed();
};

} // namespace lumivane
