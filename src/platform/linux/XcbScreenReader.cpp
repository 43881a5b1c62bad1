#include "platform/linux/XcbScreenReader.h"

#include "platform/linux/CaptureArea.h"
#include "platform/linux/ChangedArea.h"
#include "platform/linux/XDisplayAccess.h"
#include "platform/linux/XcbReply.h"

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <utility>

namespace lumivane {

namespace {

// Past this many parts one copy of their bounding box is cheaper than a request each; past this
// many changes a slot waits for (a sign of a slot that is not read), it is read whole.
constexpr size_t kMostCopies = 64;
constexpr size_t kMostStaleParts = 4096;

bool overlaps(const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

ScreenRect boundingBox(const std::vector<ScreenRect>& parts) {
    int left = parts.front().x, top = parts.front().y;
    int right = left + parts.front().width, bottom = top + parts.front().height;
    for (const auto& part : parts) {
        left = std::min(left, part.x), top = std::min(top, part.y);
        right = std::max(right, part.x + part.width), bottom = std::max(bottom, part.y + part.height);
    }
    return {left, top, right - left, bottom - top};
}

// Row ranges [top, bottom) that hold every part, joined where they overlap or touch.
std::vector<std::pair<int, int>> rowsOf(const std::vector<ScreenRect>& parts) {
    std::vector<std::pair<int, int>> rows;
    for (const auto& part : parts)
        rows.emplace_back(part.y, part.y + part.height);
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<int, int>> joined;
    for (const auto& range : rows) {
        if (!joined.empty() && range.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, range.second);
        else
            joined.push_back(range);
    }
    return joined;
}
} // namespace

XcbScreenReader::~XcbScreenReader() {
    for (auto& slot : slots_) {
        if (connection_ && slot.pixmap) xcb_free_pixmap(connection_, slot.pixmap);
        if (connection_ && slot.segment) xcb_shm_detach(connection_, slot.segment);
        if (slot.memory) shmdt(slot.memory);
    }
    if (connection_) {
        if (damage_) xcb_damage_destroy(connection_, damage_);
        if (region_) xcb_xfixes_destroy_region(connection_, region_);
        if (copyGc_) xcb_free_gc(connection_, copyGc_);
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }
}

std::unique_ptr<XcbScreenReader> XcbScreenReader::open(const std::string& name, std::string& error,
                                                       PartReads partReads) {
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
    reader->depth_ = screens.data->root_depth;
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

    auto shm = xcbReply(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    auto damageVersion =
        xcbReply(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    auto fixes = xcbReply(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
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
    const uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, reader->root_, XCB_CW_EVENT_MASK, &rootEvents);
    reader->region_ = xcb_generate_id(c);
    xcb_xfixes_create_region(c, reader->region_, 0, nullptr);
    if (!reader->attachSlots(error)) return nullptr;
    if (partReads == PartReads::inPlace && shm->shared_pixmaps &&
        shm->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP)
        reader->sharePixmaps();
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

void XcbScreenReader::sharePixmaps() {
    for (auto& slot : slots_) {
        const uint32_t pixmap = xcb_generate_id(connection_);
        auto* failure = xcb_request_check(
            connection_, xcb_shm_create_pixmap_checked(connection_, pixmap, root_, uint16_t(width_),
                                                       uint16_t(height_), uint8_t(depth_), slot.segment, 0));
        if (failure) {
            // Parts are then read as whole rows.
            std::free(failure);
            for (auto& made : slots_)
                if (made.pixmap) xcb_free_pixmap(connection_, std::exchange(made.pixmap, 0));
            return;
        }
        slot.pixmap = pixmap;
    }
    copyGc_ = xcb_generate_id(connection_);
    const uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(connection_, copyGc_, root_, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
}

bool XcbScreenReader::damaged() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7F) == damageEvent_) {
            const auto* notice = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            const ScreenRect drawn{notice->area.x, notice->area.y, notice->area.width, notice->area.height};
            if (wholeScreen_ || overlaps(drawn, {left_, top_, width_, height_})) damaged_ = notices_ = true;
        } else if ((event->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY &&
                   reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == root_) {
            // The screen changed size: what the slots hold is no longer known.
            firstRead_ = damaged_ = notices_ = true;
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
    Slot& target = slots_[slot];
    auto readWhole = [&] {
        return xcb_shm_get_image(connection_, root_, int16_t(left_), int16_t(top_), uint16_t(width_),
                                 uint16_t(height_), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, target.segment, 0);
    };
    // Taking the damage off first means drawing during the read is seen at the next tick.
    xcb_damage_subtract(connection_, damage_, XCB_NONE, region_);
    damaged_ = false;
    auto regionCookie = xcb_xfixes_fetch_region(connection_, region_);
    // A whole read needs not wait for the changed parts.
    std::optional<xcb_shm_get_image_cookie_t> wholeCookie;
    if (firstRead_ || target.stale) wholeCookie = readWhole();
    changed.clear();
    auto region = xcbReply(xcb_xfixes_fetch_region_reply(connection_, regionCookie, nullptr));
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
        for (auto& other : slots_)
            other.stale = true;
    }
    firstRead_ = false;
    for (auto& other : slots_) {
        if (other.stale) continue;
        other.staleParts.insert(other.staleParts.end(), changed.begin(), changed.end());
        if (other.staleParts.size() > kMostStaleParts) other.stale = true;
    }
    if (!wholeCookie && target.stale) wholeCookie = readWhole();
    bool done = false;
    if (wholeCookie) {
        xcb_generic_error_t* failure = nullptr;
        auto reply = xcbReply(xcb_shm_get_image_reply(connection_, *wholeCookie, &failure));
        std::free(failure);
        done = reply != nullptr;
    } else {
        done = readParts(slot, coverChangedParts(target.staleParts, width_, height_));
    }
    target.staleParts.clear();
    target.stale = !done;
    if (!done) {
        error = broken() ? "the X connection broke" : "the screen could not be read";
        damaged_ = true;
        firstRead_ = true; // the damage taken off is lost with this read
        return false;
    }
    return true;
}

bool XcbScreenReader::readParts(int slot, std::vector<ScreenRect> parts) {
    if (parts.empty()) return true;
    const Slot& target = slots_[slot];
    if (parts.size() > kMostCopies) parts = {boundingBox(parts)};
    if (target.pixmap) {
        std::vector<xcb_void_cookie_t> copies;
        for (const auto& part : parts)
            copies.push_back(xcb_copy_area_checked(
                connection_, root_, target.pixmap, copyGc_, int16_t(left_ + part.x), int16_t(top_ + part.y),
                int16_t(part.x), int16_t(part.y), uint16_t(part.width), uint16_t(part.height)));
        // Checking the last copy waits for all of them; the earlier ones are then known.
        bool done = true;
        for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy)
            if (auto* failure = xcb_request_check(connection_, *copy)) {
                std::free(failure);
                done = false;
            }
        // A broken connection answers every check without an error.
        return done && !broken();
    }
    std::vector<xcb_shm_get_image_cookie_t> reads;
    for (const auto& [top, bottom] : rowsOf(parts))
        reads.push_back(xcb_shm_get_image(
            connection_, root_, int16_t(left_), int16_t(top_ + top), uint16_t(width_), uint16_t(bottom - top),
            ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, target.segment, uint32_t(size_t(top) * size_t(stride()))));
    bool done = true;
    for (const auto& read : reads) {
        xcb_generic_error_t* failure = nullptr;
        auto reply = xcbReply(xcb_shm_get_image_reply(connection_, read, &failure));
        std::free(failure);
        done = done && reply;
    }
    return done;
}

void XcbScreenReader::drewOver(int slot, const ScreenRect& part) {
    Slot& target = slots_[slot];
    if (!target.stale) target.staleParts.push_back(part);
}

bool XcbScreenReader::cursor(XcbCursorPicture& out) {
    auto reply = xcbReply(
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
