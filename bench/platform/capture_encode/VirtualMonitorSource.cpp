#include "VirtualMonitorSource.h"

#include "BenchChild.h"
#include "platform/wayland/MutterScreenCastSession.h"
#include "platform/wayland/PipeWireScreenCapture.h"
#include "testing/EventLoop.h"
#include "testing/MutterSession.h"

#include <QDBusConnection>

#include <cstdlib>

namespace lumivane::bench {

namespace {
constexpr char kConnectionName[] = "lumivane-bench-compositor";
}

struct VirtualMonitorSource::Parts {
    testkit::MutterSession compositor;
    Child painter;
    std::unique_ptr<MutterScreenCastSession> cast;
};

VirtualMonitorSource::VirtualMonitorSource() : parts_(std::make_unique<Parts>()) {}

VirtualMonitorSource::~VirtualMonitorSource() {
    parts_->painter.stop();
    parts_->cast.reset();
    QDBusConnection::disconnectFromBus(kConnectionName);
    parts_->compositor.stop();
}

bool VirtualMonitorSource::start(const std::string& self, const std::vector<std::string>& painterArguments,
                                 std::string& error) {
    if (!parts_->compositor.start(error)) return false;
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(parts_->compositor.busAddress()),
                                             kConnectionName);
    if (!bus.isConnected()) {
        error = "the compositor's bus does not answer";
        return false;
    }
    parts_->cast = std::make_unique<MutterScreenCastSession>(bus);
    // The painter is a client of the compositor's display (the session keeps WAYLAND_DISPLAY unset).
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    std::vector<std::string> arguments{self};
    arguments.insert(arguments.end(), painterArguments.begin(), painterArguments.end());
    const bool painting = parts_->painter.start(arguments);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    if (!painting) error = "no painter";
    return painting;
}

std::optional<uint32_t> VirtualMonitorSource::makeNode(bool showsCursor, std::string& error) {
    QString refused;
    const auto cursor = showsCursor ? MutterCursorMode::embedded : MutterCursorMode::metadata;
    if (!parts_->cast->startVirtual(cursor, refused)) {
        error = refused.toStdString();
        return std::nullopt;
    }
    if (!testkit::spinUntil([&] { return parts_->cast->node().has_value() || !parts_->cast->running(); },
                            std::chrono::seconds(30)) ||
        !parts_->cast->node()) {
        error = "the compositor announced no stream";
        return std::nullopt;
    }
    return parts_->cast->node();
}

std::unique_ptr<ScreenCaptureStream>
VirtualMonitorSource::makeStream(const ScreenCaptureConfiguration& configuration, ScreenCaptureOutput output,
                                 std::string& error) {
    const auto node = makeNode(configuration.showsCursor, error);
    if (!node) return nullptr;
    auto stream =
        std::make_unique<PipeWireScreenCaptureStream>(*node, true, configuration, std::move(output));
    if (!stream->start(error)) return nullptr;
    return stream;
}

bool VirtualMonitorSource::ready(double seconds) {
    return parts_->painter.lineWithin(seconds).rfind("on ", 0) == 0;
}

} // namespace lumivane::bench
