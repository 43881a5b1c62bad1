#include "platform/linux/XcbTrayPresence.h"

#include "platform/linux/XcbReply.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace lumivane {

namespace {

xcb_screen_t* screenNumber(xcb_connection_t* c, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (; it.rem; --number, xcb_screen_next(&it))
        if (number == 0) return it.data;
    return nullptr;
}

} // namespace

std::unique_ptr<XcbTrayPresence> XcbTrayPresence::open(const std::string& display) {
    int screenIndex = 0;
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenIndex);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    XcbReply<xcb_xfixes_query_version_reply_t> version{
        fixes && fixes->present
            ? xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr)
            : nullptr};
    xcb_screen_t* screen = screenNumber(c, screenIndex);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screenIndex);
    XcbReply<xcb_intern_atom_reply_t> atom{
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr)};
    if (!version || !screen || !atom) {
        xcb_disconnect(c);
        return nullptr;
    }
    // Asked for the changes before the owner is read, so none falls between the two.
    xcb_xfixes_select_selection_input(c, screen->root, atom->atom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    std::unique_ptr<XcbTrayPresence> presence(new XcbTrayPresence(c, atom->atom, fixes->first_event));
    XcbReply<xcb_get_selection_owner_reply_t> owner{
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr)};
    presence->owner_ = owner ? owner->owner : XCB_NONE;
    // What xcb queued while waiting for the reply wakes no socket notifier.
    presence->readEvents();
    return presence;
}

XcbTrayPresence::XcbTrayPresence(xcb_connection_t* connection, uint32_t selection, uint8_t firstEvent)
    : connection_(connection), selection_(selection), firstEvent_(firstEvent) {
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

XcbTrayPresence::~XcbTrayPresence() {
    notifier_.reset();
    xcb_disconnect(connection_);
}

void XcbTrayPresence::readEvents() {
    const uint32_t before = owner_;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7f) == uint8_t(firstEvent_ + XCB_XFIXES_SELECTION_NOTIFY)) {
            const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            if (notify->selection == selection_)
                owner_ = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER ? notify->owner
                                                                                           : XCB_NONE;
        }
        std::free(event);
    }
    // A server that went away takes its tray with it; nothing more will come.
    if (xcb_connection_has_error(connection_)) {
        notifier_->setEnabled(false);
        owner_ = XCB_NONE;
    }
    if (owner_ != before) Q_EMIT changed();
}

} // namespace lumivane
