#include "platform/wayland/PipeWirePointer.h"

#include "platform/wayland/PipeWireScreenCapture.h"

namespace lumivane {

namespace {

class Tap final : public PointerTap {
public:
    Tap(std::shared_ptr<PipeWirePointer> pointer, std::function<void()> remove)
        : pointer_(std::move(pointer)), remove_(std::move(remove)) {}
    ~Tap() override { remove_(); }

private:
    std::shared_ptr<PipeWirePointer> pointer_;
    std::function<void()> remove_;
};

} // namespace

void PipeWirePointer::reported(const PipeWireCursor& cursor, DisplayRect bounds, double pixelsPerPoint) {
    PointerTapEvent event;
    {
        std::lock_guard lock(mutex_);
        reported_ = true;
        visible_ = cursor.visible;
        if (!cursor.visible) return;
        const double scale = pixelsPerPoint > 0 ? pixelsPerPoint : 1;
        location_ = EventPoint{bounds.x + cursor.x / scale, bounds.y + cursor.y / scale};
        event.location = *location_;
    }
    std::lock_guard lock(listenersMutex_);
    for (auto& [id, listener] : listeners_)
        listener(event);
}

void PipeWirePointer::movedTo(EventPoint point) {
    std::lock_guard lock(mutex_);
    location_ = point;
}

std::optional<EventPoint> PipeWirePointer::location() const {
    std::lock_guard lock(mutex_);
    return location_;
}

bool PipeWirePointer::visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}

bool PipeWirePointer::reportedOnce() const {
    std::lock_guard lock(mutex_);
    return reported_;
}

std::unique_ptr<PointerTap> PipeWirePointer::listen(const std::shared_ptr<PipeWirePointer>& pointer,
                                                    std::function<void(const PointerTapEvent&)> onEvent) {
    int id = 0;
    {
        std::lock_guard lock(pointer->listenersMutex_);
        id = pointer->nextListener_++;
        pointer->listeners_.emplace(id, std::move(onEvent));
    }
    auto* self = pointer.get();
    return std::make_unique<Tap>(pointer, [self, id] {
        std::lock_guard lock(self->listenersMutex_);
        self->listeners_.erase(id);
    });
}

} // namespace lumivane
