#include "platform/linux/PortalColorScheme.h"

#include "platform/DBusAnswer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

namespace lumivane {

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kGroup = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr int kReadTimeoutMs = 10000;

// Read's reply nests the value in one variant more than SettingChanged's.
QVariant unwrapped(QVariant value) {
    for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

PortalColorScheme::PortalColorScheme(QDBusConnection bus) : bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    bus_.connect(kService, kPath, kInterface, "SettingChanged", this, SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
    read << QString(kGroup) << QString(kKey);
    // Asked without waiting: a portal started on demand may take a while, and the windows follow
    // its answer when it comes.
    whenDBusAnswers(bus_.asyncCall(read, kReadTimeoutMs), this, [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            set(fromValue(reply.arguments().first()));
    });
}

DesktopColorScheme::Scheme PortalColorScheme::fromValue(const QVariant& value) {
    const QVariant plain = unwrapped(value);
    if (plain.metaType() != QMetaType::fromType<uint>()) return Scheme::noPreference;
    switch (plain.toUInt()) {
    case 1:
        return Scheme::dark;
    case 2:
        return Scheme::light;
    default:
        return Scheme::noPreference;
    }
}

void PortalColorScheme::settingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() == 3 && arguments.at(0).toString() == kGroup && arguments.at(1).toString() == kKey)
        set(fromValue(arguments.at(2)));
}

void PortalColorScheme::set(Scheme scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    Q_EMIT changed();
}

} // namespace lumivane
