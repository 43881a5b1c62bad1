#include "ui/kit/QELAppearance.h"

#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELStyle.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace lumivane {

namespace {

std::optional<std::string> personsChoice(const UserDefaults& defaults) {
    const QByteArray forced = qgetenv("LUMIVANE_APPEARANCE");
    if (!forced.isEmpty()) return forced.toStdString();
    return defaults.string(QELAppearance::kSettingKey);
}

} // namespace

QELAppearance::QELAppearance(UserDefaults& defaults, std::unique_ptr<DesktopColorScheme> scheme,
                             QObject* parent)
    : QObject(parent), defaults_(defaults), scheme_(std::move(scheme)),
      // What the platform theme offers, read before the program's own palette replaces it.
      platformDark_(QApplication::palette().color(QPalette::Window).lightness() < 128) {
    QApplication::setStyle(new QELStyle);
    if (scheme_)
        connect(scheme_.get(), &DesktopColorScheme::changed, this, [this] {
            apply();
            Q_EMIT desktopChanged();
        });
    QPointer<QELAppearance> weak(this);
    observer_ = defaults_.addObserver([weak](const std::string& key) {
        if (key != kSettingKey) return;
        // Settings may change on any thread; the look changes on the main one.
        runOnMain([weak] {
            if (weak) weak->apply();
        });
    });
    apply();
}

QELAppearance::~QELAppearance() {
    defaults_.removeObserver(observer_);
}

std::optional<bool> QELAppearance::desktopDark() const {
    switch (scheme_ ? scheme_->scheme() : DesktopColorScheme::Scheme::noPreference) {
    case DesktopColorScheme::Scheme::dark:
        return true;
    case DesktopColorScheme::Scheme::light:
        return false;
    case DesktopColorScheme::Scheme::noPreference:
        break;
    }
    return std::nullopt;
}

bool QELAppearance::decide(const std::optional<std::string>& setting, DesktopColorScheme::Scheme scheme,
                           bool platformDark) {
    if (setting == "dark") return true;
    if (setting == "light") return false;
    if (scheme == DesktopColorScheme::Scheme::dark) return true;
    if (scheme == DesktopColorScheme::Scheme::light) return false;
    return platformDark;
}

void QELAppearance::apply() {
    const bool dark =
        decide(personsChoice(defaults_),
               scheme_ ? scheme_->scheme() : DesktopColorScheme::Scheme::noPreference, platformDark_);
    if (applied_ && dark == dark_) return;
    applied_ = true;
    dark_ = dark;
    QApplication::setPalette(QELPalette::palette(dark));
    // Qt hands the new palette to a window only now and then: every window takes it here.
    QEvent event(QEvent::ApplicationPaletteChange);
    for (QWidget* window : QApplication::topLevelWidgets())
        QCoreApplication::sendEvent(window, &event);
    QELPalette::repaintTexts();
    Q_EMIT changed();
}

} // namespace lumivane
