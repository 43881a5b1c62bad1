#include "platform/wayland/MutterCastDirectory.h"

#include "platform/wayland/MutterInputInjector.h"

#include <algorithm>

namespace lumivane {

struct MutterCastDirectory::Entry {
    Cast cast;
    // None where the cast runs without a remote desktop session.
    std::optional<MutterInputInjector> input;
    int streamWidth = 0, streamHeight = 0;
    explicit Entry(Cast c) : cast(std::move(c)) {
        if (!cast.remoteDesktopPath.isEmpty())
            input.emplace(cast.bus, cast.remoteDesktopPath, cast.streamPath);
    }
    double pixelsPerPoint() const {
        return streamPixelsPerPoint(streamWidth, streamHeight, cast.bounds, cast.pixelsPerPoint);
    }
};

MutterCastDirectory::MutterCastDirectory() = default;
MutterCastDirectory::~MutterCastDirectory() = default;

int MutterCastDirectory::add(Cast cast) {
    std::lock_guard lock(mutex_);
    const int token = nextToken_++;
    auto entry = std::make_unique<Entry>(std::move(cast));
    // The session's pointer is made by its first event, and windows learn of it a moment later: a
    // move by nothing makes it now, so that the receiver's first click is not lost.
    if (entry->input) entry->input->moveBy(0, 0);
    casts_.emplace(token, std::move(entry));
    return token;
}

void MutterCastDirectory::remove(int token) {
    std::unique_ptr<Entry> gone;
    std::lock_guard lock(mutex_);
    if (auto it = casts_.find(token); it != casts_.end()) {
        gone = std::move(it->second);
        casts_.erase(it);
    }
    // Its injector lets go of what it holds as it goes.
}

void MutterCastDirectory::setBounds(int token, DisplayRect bounds) {
    std::lock_guard lock(mutex_);
    if (auto it = casts_.find(token); it != casts_.end()) it->second->cast.bounds = bounds;
}

void MutterCastDirectory::setStreamSize(int token, int width, int height) {
    std::lock_guard lock(mutex_);
    if (auto it = casts_.find(token); it != casts_.end()) {
        it->second->streamWidth = width;
        it->second->streamHeight = height;
    }
}

bool MutterCastDirectory::empty() const {
    std::lock_guard lock(mutex_);
    return casts_.empty();
}

bool MutterCastDirectory::takesInput() const {
    std::lock_guard lock(mutex_);
    return std::any_of(casts_.begin(), casts_.end(),
                       [](const auto& entry) { return entry.second->input.has_value(); });
}

MutterCastDirectory::Entry* MutterCastDirectory::under(std::optional<EventPoint> point) {
    if (casts_.empty()) return nullptr;
    if (point)
        for (auto& [token, entry] : casts_)
            if (entry->cast.bounds.contains(*point)) return entry.get();
    return casts_.begin()->second.get();
}

bool MutterCastDirectory::moveTo(EventPoint point) {
    std::lock_guard lock(mutex_);
    Entry* entry = under(point);
    if (!entry || !entry->input) return false;
    const auto& cast = entry->cast;
    if (cast.bounds.contains(point)) {
        const double scale = entry->pixelsPerPoint();
        entry->input->moveTo((point.x - cast.bounds.x) * scale, (point.y - cast.bounds.y) * scale);
    } else {
        // Outside every stream (a screen that is not cast): the compositor moves the pointer by
        // the difference, from where it was.
        const EventPoint from = pointer_->location().value_or(point);
        entry->input->moveBy(point.x - from.x, point.y - from.y);
    }
    pointer_->movedTo(point);
    return true;
}

bool MutterCastDirectory::button(MouseButton which, bool pressed) {
    std::lock_guard lock(mutex_);
    Entry* entry = under(pointer_->location());
    if (!entry || !entry->input) return false;
    entry->input->button(which, pressed);
    return true;
}

bool MutterCastDirectory::scroll(double dx, double dy) {
    std::lock_guard lock(mutex_);
    Entry* entry = under(pointer_->location());
    if (!entry || !entry->input) return false;
    entry->input->scroll(dx, dy);
    return true;
}

bool MutterCastDirectory::key(uint16_t macKeyCode, bool pressed) {
    std::lock_guard lock(mutex_);
    Entry* entry = under(pointer_->location());
    return entry && entry->input && entry->input->key(macKeyCode, pressed);
}

void MutterCastDirectory::releaseAll() {
    std::lock_guard lock(mutex_);
    for (auto& [token, entry] : casts_)
        if (entry->input) entry->input->releaseAll();
}

void MutterCastDirectory::cursorMoved(int token, const PipeWireCursor& cursor) {
    DisplayRect bounds;
    double pixelsPerPoint = 1;
    {
        std::lock_guard lock(mutex_);
        auto it = casts_.find(token);
        if (it == casts_.end()) return;
        bounds = it->second->cast.bounds;
        // The size the metadata came with: the pictures' size may change before the format says so.
        pixelsPerPoint = streamPixelsPerPoint(cursor.streamWidth, cursor.streamHeight, bounds,
                                              it->second->pixelsPerPoint());
    }
    pointer_->reported(cursor, bounds, pixelsPerPoint);
}

std::optional<EventPoint> MutterCastDirectory::pointer() const {
    std::lock_guard lock(mutex_);
    if (auto placed = pointer_->location(); placed || casts_.empty()) return placed;
    // No program may read the pointer on Wayland: until a move or the cast's metadata placed it,
    // it counts as in the middle of the first cast, where the receiver's first move takes it.
    const auto& bounds = casts_.begin()->second->cast.bounds;
    return EventPoint{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
}

} // namespace lumivane
