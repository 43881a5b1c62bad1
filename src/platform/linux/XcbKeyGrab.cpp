// Passive key grabs on the root window of the X connection Qt's windows use, so the taken keys
// arrive through Qt's own event loop (as native events) and Qt's connection keeps working.
#include "platform/linux/XcbKeyGrab.h"

#include "platform/EventSystem.h"
#include "platform/MacKeyCodes.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace lumivane {

namespace {

// Shift and Alt in every combination; Caps Lock and Num Lock are ignored by also grabbing with
// them. Control and Super are never grabbed: those presses stay the desktop's.
std::vector<uint16_t> grabbedModifierSets() {
    std::vector<uint16_t> sets;
    const uint16_t shift = XCB_MOD_MASK_SHIFT, alt = XCB_MOD_MASK_1;
    for (uint16_t base : {uint16_t(0), shift, alt, uint16_t(shift | alt)})
        for (uint16_t lock : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK)})
            for (uint16_t num : {uint16_t(0), uint16_t(XCB_MOD_MASK_2)})
                sets.push_back(static_cast<uint16_t>(base | lock | num));
    return sets;
}

uint64_t flagsOf(uint16_t state) {
    uint64_t flags = 0;
    if (state & XCB_MOD_MASK_SHIFT) flags |= EventFlags::shift;
    if (state & XCB_MOD_MASK_CONTROL) flags |= EventFlags::control;
    if (state & XCB_MOD_MASK_1) flags |= EventFlags::option;
    if (state & XCB_MOD_MASK_4) flags |= EventFlags::command;
    if (state & XCB_MOD_MASK_LOCK) flags |= EventFlags::capsLock;
    return flags;
}

class XcbKeyGrab final : public KeyGrab, public QAbstractNativeEventFilter {
public:
    XcbKeyGrab(xcb_connection_t* connection, xcb_window_t root,
               std::function<void(const GrabbedKeyEvent&)> onEvent)
        : connection_(connection), root_(root), onEvent_(std::move(onEvent)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~XcbKeyGrab() override {
        release();
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool grab(const std::vector<uint16_t>& keyCodes) override {
        if (holding()) return true;
        std::vector<xcb_void_cookie_t> cookies;
        for (uint16_t code : keyCodes) {
            const auto x = MacKeyCodes::xKeyCode(code);
            if (!x) continue;
            xKeys_.push_back(*x);
            for (uint16_t modifiers : grabbedModifierSets())
                cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, modifiers, *x,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        // Every answer is read here: an unchecked refusal (BadAccess) would reach an error handler.
        bool refused = xKeys_.empty();
        for (auto cookie : cookies)
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                refused = true;
                std::free(error);
            }
        if (refused) {
            release();
            return false;
        }
        return true;
    }

    void release() override {
        for (uint8_t key : xKeys_)
            xcb_ungrab_key(connection_, key, root_, XCB_MOD_MASK_ANY);
        if (!xKeys_.empty()) xcb_flush(connection_);
        xKeys_.clear();
    }

    bool holding() const override { return !xKeys_.empty(); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !holding()) return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (key->event != root_) return false;
        const auto code = MacKeyCodes::macKeyCode(key->detail);
        if (!code) return false;
        onEvent_(GrabbedKeyEvent{*code, kind == XCB_KEY_PRESS, flagsOf(key->state)});
        return true;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::function<void(const GrabbedKeyEvent&)> onEvent_;
    std::vector<uint8_t> xKeys_;
};

} // namespace

std::unique_ptr<KeyGrab> makeXcbKeyGrab(KeyGrab::OnEvent onEvent) {
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) return nullptr;
    return std::make_unique<XcbKeyGrab>(connection, screens.data->root, std::move(onEvent));
}

} // namespace lumivane
