#include "platform/linux/XvfbDisplaySystem.h"

#include "platform/linux/XvfbProcess.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace lumivane {

namespace {

struct XConnection {
    explicit XConnection(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {}
    ~XConnection() { xcb_disconnect(c); }
    bool ok() const { return c && !xcb_connection_has_error(c); }
    xcb_screen_t* screen() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }
    xcb_connection_t* c;
};

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

// Points the screen's one CRTC at a mode of the given size (made when the server lacks one), or
// switches it off with `width` 0.
bool setCrtc(xcb_connection_t* c, xcb_window_t root, int64_t width, int64_t height) {
    auto res = reply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!res || res->num_crtcs < 1 || res->num_outputs < 1) return false;
    xcb_randr_crtc_t crtc = xcb_randr_get_screen_resources_current_crtcs(res.get())[0];
    xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(res.get())[0];
    if (width == 0) {
        auto r = reply(xcb_randr_set_crtc_config_reply(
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
        auto made = reply(xcb_randr_create_mode_reply(
            c, xcb_randr_create_mode(c, root, info, static_cast<uint32_t>(name.size()), name.c_str()),
            nullptr));
        if (!made) return false;
        mode = made->mode;
        xcb_randr_add_output_mode(c, output, mode);
    }
    auto r = reply(xcb_randr_set_crtc_config_reply(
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
    auto geometry = reply(xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, screen->root), nullptr));
    if (geometry && geometry->width == width && geometry->height == height) return display_error::success;
    auto version = reply(xcb_randr_query_version_reply(x.c, xcb_randr_query_version(x.c, 1, 2), nullptr));
    if (!version) return display_error::cannotComplete;
    setCrtc(x.c, screen->root, 0, 0);
    // The physical size follows a 96 dpi screen; only the pixel size matters to capture.
    const auto mm = [](int64_t px) { return static_cast<uint32_t>(std::max<int64_t>(1, px * 254 / 960)); };
    auto error = reply(xcb_request_check(
        x.c, xcb_randr_set_screen_size_checked(x.c, screen->root, static_cast<uint16_t>(width),
                                               static_cast<uint16_t>(height), mm(width), mm(height))));
    // Should the CRTC not come back, the screen is still resized; only clients that look for a
    // monitor would miss it.
    setCrtc(x.c, screen->root, width, height);
    return error ? display_error::rangeCheck : display_error::success;
}

} // namespace

class XvfbDisplaySystem::Virtual final : public VirtualDisplay {
public:
    Virtual(std::shared_ptr<XvfbDisplaySystem> system, VirtualDisplayDescriptor descriptor)
        : system_(std::move(system)), descriptor_(std::move(descriptor)) {}
    ~Virtual() override {
        if (id_ != 0) system_->removeDisplay(id_);
        server_.stop();
    }

    bool applySettings(const VirtualDisplaySettings& settings) override {
        if (!acceptsSettings(settings, descriptor_)) return false;
        auto modes = modesFor(settings);
        int64_t width = 0, height = 0;
        for (const auto& m : modes) {
            width = std::max(width, m.pixelWidth);
            height = std::max(height, m.pixelHeight);
        }
        if (width * height > kMaxVirtualDisplayPixels) return false;
        if (id_ != 0) {
            // A running server cannot grow its screen beyond the size it was started with.
            if (width > width_ || height > height_) return false;
            if (resizeScreen(server_.display(), modes.front().pixelWidth, modes.front().pixelHeight) !=
                display_error::success)
                return false;
            system_->replaceModes(id_, std::move(modes));
            return true;
        }
        if (!server_.start(static_cast<int>(width), static_cast<int>(height))) return false;
        width_ = width;
        height_ = height;
        if (resizeScreen(server_.display(), modes.front().pixelWidth, modes.front().pixelHeight) !=
            display_error::success) {
            server_.stop();
            return false;
        }
        Record record;
        record.id = system_->allocateDisplayID();
        record.modes = std::move(modes);
        record.xDisplay = server_.display();
        id_ = record.id;
        system_->addDisplay(std::move(record));
        return true;
    }

    DisplayID displayID() const override { return id_; }
    const VirtualDisplayDescriptor& descriptor() const override { return descriptor_; }
    std::string xDisplayName() const override { return server_.display(); }
    pid_t serverPid() const { return server_.pid(); }

private:
    std::shared_ptr<XvfbDisplaySystem> system_;
    VirtualDisplayDescriptor descriptor_;
    XvfbProcess server_;
    DisplayID id_ = 0;
    int64_t width_ = 0;
    int64_t height_ = 0;
};

XvfbDisplaySystem::XvfbDisplaySystem(std::optional<std::string> mainXDisplay) {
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
