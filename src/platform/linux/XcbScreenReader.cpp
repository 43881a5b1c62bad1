#include "platform/linux/XcbScreenReader.h"

#include "platform/linux/CaptureArea.h"
#include "platform/linux/XDisplayAccess.h"

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <utility>

namespace lumivane {

namespace {
template <class Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;
template <class Reply> ReplyPtr<Reply> owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

bool overlaps(const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
} // namespace

XcbScreenReader::~XcbScreenReader() {
    for (auto& slot : slots_) {
        if (connection_ && slot.segment) xcb_shm_detach(connection_, slot.segment);
        if (slot.memory) shmdt(slot.memory);
    }
    if (connection_) {
        if (damage_) xcb_damage_destroy(connection_, damage_);
        if (region_) xcb_xfixes_destroy_region(connection_, region_);
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }
}

std::unique_ptr<XcbScreenReader> XcbScreenReader::open(const std::string& name, std::string& error) {
    const auto target = CaptureArea::parse(name);
    if (!target) {
        error = "malformed capture area " + name;
        return nullptr;
    }
    const std::string& display = target->display;
    std::unique_ptr<XcbScreenReader> reader(new XcbScreenReader());
    int screenNumber = 0;
    reader->connection_ = connectXDisplay(display, &screenNumber);
    xcb_connection_t* c = reader->connection_;
    if (xcb_connection_has_error(c)) {
        error = "cannot open X display " + display;
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        error = "X display " + display + " has no such screen";
        return nullptr;
    }
    reader->root_ = screens.data->root;
    reader->width_ = screens.data->width_in_pixels;
    reader->height_ = screens.data->height_in_pixels;
    if (screens.data->root_depth < 24) {
        error = "X display " + display + " is not true colour";
        return nullptr;
    }
    if (const auto& area = target->area) {
        if (area->x + area->width > reader->width_ || area->y + area->height > reader->height_) {
            error = "the capture area " + name + " is off the screen";
            return nullptr;
        }
        reader->left_ = area->x;
        reader->top_ = area->y;
        reader->width_ = area->width;
        reader->height_ = area->height;
        reader->wholeScreen_ = false;
    }

    auto shm = owned(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    auto damageVersion = owned(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    auto fixes = owned(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    const auto* damageExtension = xcb_get_extension_data(c, &xcb_damage_id);
    if (!shm || !damageVersion || !fixes || !damageExtension || !damageExtension->present) {
        error = "X display " + display + " lacks MIT-SHM, DAMAGE or XFixes";
        return nullptr;
    }
    reader->damageEvent_ = damageExtension->first_event + XCB_DAMAGE_NOTIFY;
    reader->damage_ = xcb_generate_id(c);
    // Every newly damaged rectangle is reported: drawing elsewhere is told apart from drawing here,
    // and the capture sees when a burst of drawing has ended.
    xcb_damage_create(c, reader->damage_, reader->root_, XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
    reader->region_ = xcb_generate_id(c);
    xcb_xfixes_create_region(c, reader->region_, 0, nullptr);
    if (!reader->attachSlots(error)) return nullptr;
    return reader;
}

bool XcbScreenReader::attachSlots(std::string& error) {
    const size_t size = size_t(stride()) * size_t(height_);
    for (auto& slot : slots_) {
        slot.id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (slot.id < 0) {
            error = "no shared memory for the screen";
            return false;
        }
        void* memory = shmat(slot.id, nullptr, 0);
        if (memory == reinterpret_cast<void*>(-1)) {
            shmctl(slot.id, IPC_RMID, nullptr);
            error = "cannot map shared memory";
            return false;
        }
        slot.memory = static_cast<uint8_t*>(memory);
        slot.segment = xcb_generate_id(connection_);
        auto* failure = xcb_request_check(
            connection_, xcb_shm_attach_checked(connection_, slot.segment, uint32_t(slot.id), 0));
        // Once the server holds it, the segment can be marked for removal: it goes away with us.
        shmctl(slot.id, IPC_RMID, nullptr);
        if (failure) {
            std::free(failure);
            slot.segment = 0;
            error = "the X server cannot attach shared memory (not on this machine?)";
            return false;
        }
    }
    return true;
}

bool XcbScreenReader::damaged() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7F) == damageEvent_) {
            const auto* notice = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            const ScreenRect drawn{notice->area.x, notice->area.y, notice->area.width, notice->area.height};
            if (wholeScreen_ || overlaps(drawn, {left_, top_, width_, height_})) damaged_ = notices_ = true;
        }
        std::free(event);
    }
    return damaged_;
}

bool XcbScreenReader::takeNotices() {
    damaged();
    return std::exchange(notices_, false);
}

bool XcbScreenReader::read(int slot, std::vector<ScreenRect>& changed, std::string& error) {
    // Taking the damage off first means drawing during the read is seen at the next tick.
    xcb_damage_subtract(connection_, damage_, XCB_NONE, region_);
    damaged_ = false;
    auto regionCookie = xcb_xfixes_fetch_region(connection_, region_);
    auto cookie =
        xcb_shm_get_image(connection_, root_, int16_t(left_), int16_t(top_), uint16_t(width_),
                          uint16_t(height_), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, slots_[slot].segment, 0);
    changed.clear();
    auto region = owned(xcb_xfixes_fetch_region_reply(connection_, regionCookie, nullptr));
    if (region && !firstRead_) {
        const auto* rects = xcb_xfixes_fetch_region_rectangles(region.get());
        const ScreenRect mine{left_, top_, width_, height_};
        for (int i = 0; i < xcb_xfixes_fetch_region_rectangles_length(region.get()); ++i) {
            const ScreenRect part{rects[i].x, rects[i].y, rects[i].width, rects[i].height};
            if (!overlaps(part, mine)) continue;
            changed.push_back({part.x - left_, part.y - top_, part.width, part.height});
        }
    } else {
        changed.push_back({0, 0, width_, height_});
    }
    firstRead_ = false;
    xcb_generic_error_t* failure = nullptr;
    auto reply = owned(xcb_shm_get_image_reply(connection_, cookie, &failure));
    if (!reply) {
        error = broken() ? "the X connection broke" : "the screen could not be read";
        std::free(failure);
        damaged_ = true;
        firstRead_ = true; // the damage taken off is lost with this read
        return false;
    }
    return true;
}

bool XcbScreenReader::cursor(XcbCursorPicture& out) {
    auto reply = owned(
        xcb_xfixes_get_cursor_image_reply(connection_, xcb_xfixes_get_cursor_image(connection_), nullptr));
    if (!reply) return false;
    out.x = reply->x - reply->xhot - left_;
    out.y = reply->y - reply->yhot - top_;
    out.width = reply->width;
    out.height = reply->height;
    out.serial = reply->cursor_serial;
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    out.pixels.assign(pixels, pixels + size_t(reply->width) * size_t(reply->height));
    return true;
}

int XcbScreenReader::fileDescriptor() const {
    xcb_flush(connection_);
    return xcb_get_file_descriptor(connection_);
}

bool XcbScreenReader::broken() const {
    return xcb_connection_has_error(connection_) != 0;
}

} // namespace lumivane
