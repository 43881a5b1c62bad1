#include "platform/linux/XvfbDisplaySystem.h"

#include "platform/MainThread.h"
#include "platform/linux/XDisplayAccess.h"
#include "platform/linux/XcbReply.h"
#include "platform/linux/XvfbExitCleanup.h"
#include "platform/linux/XvfbProcess.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace lumivane {

namespace {

struct XConnection {
    explicit XConnection(const std::string& display) : c(connectXDisplay(display)) {}
    ~XConnection() { xcb_disconnect(c); }
    bool ok() const { return c && !xcb_connection_has_error(c); }
    xcb_screen_t* screen() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }
    xcb_connection_t* c;
};

// Points the screen's one CRTC at a mode of the given size (made when the server lacks one), or
// switches it off with `width` 0.
bool setCrtc(xcb_connection_t* c, xcb_window_t root, int64_t width, int64_t height) {
    auto res = xcbReply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!res || res->num_crtcs < 1 || res->num_outputs < 1) return false;
    xcb_randr_crtc_t crtc = xcb_randr_get_screen_resources_current_crtcs(res.get())[0];
    xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(res.get())[0];
    if (width == 0) {
        auto r = xcbReply(xcb_randr_set_crtc_config_reply(
            c,
            xcb_randr_set_crtc_config(c, crtc, XCB_CURRENT_TIME, res->config_timestamp, 0, 0, XCB_NONE,
                                      XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
            nullptr));
        return r && r->status == XCB_RANDR_SET_CONFIG_SUCCESS;
    }
    xcb_randr_mode_t mode = XCB_NONE;
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(res.get());
    for (int i = 0; i < res->num_modes; ++i)
        if (modes[i].width == width && modes[i].height == height) mode = modes[i].id;
    if (mode == XCB_NONE) {
        const std::string name = std::to_string(width) + "x" + std::to_string(height);
        xcb_randr_mode_info_t info{};
        info.width = static_cast<uint16_t>(width);
        info.height = static_cast<uint16_t>(height);
        info.htotal = info.width;
        info.vtotal = info.height;
        info.dot_clock = static_cast<uint32_t>(width * height * 60);
        info.name_len = static_cast<uint16_t>(name.size());
        auto made = xcbReply(xcb_randr_create_mode_reply(
            c, xcb_randr_create_mode(c, root, info, static_cast<uint32_t>(name.size()), name.c_str()),
            nullptr));
        if (!made) return false;
        mode = made->mode;
        xcb_randr_add_output_mode(c, output, mode);
    }
    auto r = xcbReply(xcb_randr_set_crtc_config_reply(
        c,
        xcb_randr_set_crtc_config(c, crtc, XCB_CURRENT_TIME, res->config_timestamp, 0, 0, mode,
                                  XCB_RANDR_ROTATION_ROTATE_0, 1, &output),
        nullptr));
    return r && r->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

// Resizes the screen of an Xvfb server (within the size it was started with): the CRTC is
// switched off so the screen may shrink, then shown again at the new size.
DisplayError resizeScreen(const std::string& xDisplay, int64_t width, int64_t height) {
    XConnection x(xDisplay);
    if (!x.ok()) return display_error::cannotComplete;
    xcb_screen_t* screen = x.screen();
    if (!screen) return display_error::cannotComplete;
    auto geometry = xcbReply(xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, screen->root), nullptr));
    if (geometry && geometry->width == width && geometry->height == height) return display_error::success;
    auto version = xcbReply(xcb_randr_query_version_reply(x.c, xcb_randr_query_version(x.c, 1, 2), nullptr));
    if (!version) return display_error::cannotComplete;
    setCrtc(x.c, screen->root, 0, 0);
    // The physical size follows a 96 dpi screen; only the pixel size matters to capture.
    const auto mm = [](int64_t px) { return static_cast<uint32_t>(std::max<int64_t>(1, px * 254 / 960)); };
    auto error = xcbReply(xcb_request_check(
        x.c, xcb_randr_set_screen_size_checked(x.c, screen->root, static_cast<uint16_t>(width),
                                               static_cast<uint16_t>(height), mm(width), mm(height))));
    // Should the CRTC not come back, the screen is still resized; only clients that look for a
    // monitor would miss it.
    setCrtc(x.c, screen->root, width, height);
    return error ? display_error::rangeCheck : display_error::success;
}

} // namespace

// A virtual display is its own Xvfb server. The server starts on the launcher thread; what
// follows (screen size, the display table) runs on the thread that applied the settings, or on
// the main thread for an asynchronous apply. A server that dies takes its display out of the
// table at once, from the launcher thread.
class XvfbDisplaySystem::Virtual final : public VirtualDisplay {
public:
    Virtual(std::shared_ptr<XvfbDisplaySystem> system, VirtualDisplayDescriptor descriptor)
        : system_(std::move(system)), descriptor_(std::move(descriptor)) {
        std::weak_ptr<XvfbDisplaySystem> weakSystem = system_;
        server_.setOnExit([weakSystem, id = id_] {
            const DisplayID gone = id->exchange(0);
            if (auto owner = weakSystem.lock(); owner && gone != 0) owner->removeDisplay(gone);
        });
    }
    ~Virtual() override {
        server_.stop();
        if (const DisplayID id = id_->exchange(0); id != 0) system_->removeDisplay(id);
    }

    bool applySettings(const VirtualDisplaySettings& settings) override {
        Plan plan;
        if (!prepare(settings, plan)) return false;
        if (started_) return resize(std::move(plan));
        return server_.start(static_cast<int>(plan.width), static_cast<int>(plan.height)) &&
               finishStart(std::move(plan));
    }

    void applySettingsAsync(const VirtualDisplaySettings& settings, std::function<void(bool)> done) override {
        Plan plan;
        if (!prepare(settings, plan)) return done(false);
        if (started_) return done(resize(std::move(plan)));
        std::weak_ptr<int> alive = alive_;
        server_.startAsync(
            static_cast<int>(plan.width), static_cast<int>(plan.height), 24,
            [this, alive, plan = std::move(plan), done = std::move(done)](bool ok) mutable {
                runOnMain([this, alive, ok, plan = std::move(plan), done = std::move(done)]() mutable {
                    if (alive.expired()) return; // destroyed meanwhile, on this thread
                    done(ok && finishStart(std::move(plan)));
                });
            });
    }

    DisplayID displayID() const override { return id_->load(); }
    const VirtualDisplayDescriptor& descriptor() const override { return descriptor_; }
    std::string xDisplayName() const override { return server_.display(); }

private:
    struct Plan {
        std::vector<DisplayMode> modes;
        int64_t width = 0; // the largest mode, in pixels
        int64_t height = 0;
    };

    bool prepare(const VirtualDisplaySettings& settings, Plan& plan) const {
        plan = {};
        if (!acceptsSettings(settings, descriptor_)) return false;
        plan.modes = modesFor(settings);
        for (const auto& m : plan.modes) {
            plan.width = std::max(plan.width, m.pixelWidth);
            plan.height = std::max(plan.height, m.pixelHeight);
        }
        return !plan.modes.empty() && plan.width * plan.height <= kMaxVirtualDisplayPixels;
    }

    bool resize(Plan plan) {
        const DisplayID id = id_->load();
        // A running server cannot grow its screen beyond the size it was started with.
        if (id == 0 || plan.width > width_ || plan.height > height_) return false;
        if (resizeScreen(server_.display(), plan.modes.front().pixelWidth, plan.modes.front().pixelHeight) !=
            display_error::success)
            return false;
        system_->replaceModes(id, std::move(plan.modes));
        return true;
    }

    bool finishStart(Plan plan) {
        const std::string xDisplay = server_.display();
        if (xDisplay.empty() || resizeScreen(xDisplay, plan.modes.front().pixelWidth,
                                             plan.modes.front().pixelHeight) != display_error::success) {
            server_.stop();
            return false;
        }
        started_ = true;
        width_ = plan.width;
        height_ = plan.height;
        Record record;
        record.id = system_->allocateDisplayID();
        record.modes = std::move(plan.modes);
        record.xDisplay = xDisplay;
        const DisplayID id = record.id;
        system_->addDisplay(std::move(record));
        id_->store(id);
        // Died before its display was listed: whoever takes the ID removes the display.
        if (!server_.running() && id_->exchange(0) != 0) {
            system_->removeDisplay(id);
            return false;
        }
        return true;
    }

    std::shared_ptr<XvfbDisplaySystem> system_;
    VirtualDisplayDescriptor descriptor_;
    XvfbProcess server_;
    // Shared with the server's exit call, which may come after this object is gone.
    std::shared_ptr<std::atomic<DisplayID>> id_ = std::make_shared<std::atomic<DisplayID>>(0);
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool started_ = false;
    int64_t width_ = 0;
    int64_t height_ = 0;
};

XvfbDisplaySystem::XvfbDisplaySystem(std::optional<std::string> mainXDisplay) {
    // A start after a kill -9 clears what that run's servers left.
    XvfbExitCleanup::removeLeftoversOfDeadServers();
    if (!mainXDisplay) {
        const char* env = std::getenv("DISPLAY");
        mainXDisplay = env ? env : "";
    }
    if (!mainXDisplay->empty()) addMainDisplay(*mainXDisplay);
}

void XvfbDisplaySystem::addMainDisplay(const std::string& xDisplay) {
    XConnection x(xDisplay);
    if (!x.ok() || !x.screen()) return;
    const int64_t w = x.screen()->width_in_pixels, h = x.screen()->height_in_pixels;
    Record record;
    record.id = allocateDisplayID();
    record.modes = {DisplayMode{w, h, w, h, 60}};
    record.preferredMain = true;
    record.xDisplay = xDisplay;
    mainID_ = record.id;
    addDisplay(std::move(record));
}

std::unique_ptr<VirtualDisplay>
XvfbDisplaySystem::createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) {
    if (!acceptsDescriptor(descriptor)) return nullptr;
    auto self = std::static_pointer_cast<XvfbDisplaySystem>(shared_from_this());
    return std::make_unique<Virtual>(std::move(self), descriptor);
}

DisplayError XvfbDisplaySystem::applyMode(DisplayID display, const DisplayMode& mode,
                                          const std::string& xDisplay) {
    // The main display lists only the mode it has; its screen belongs to the desktop.
    if (display == mainID_) return display_error::success;
    return resizeScreen(xDisplay, mode.pixelWidth, mode.pixelHeight);
}

} // namespace lumivane
