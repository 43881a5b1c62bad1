#include "platform/sim/RecordingEventSystem.h"

#include <utility>

namespace lumivane {

struct RecordingEventSystem::TapState {
    std::mutex mutex;
    std::function<void(const PointerTapEvent&)> onEvent;
};

class RecordingEventSystem::Tap final : public PointerTap {
public:
    explicit Tap(std::shared_ptr<TapState> state) : state_(std::move(state)) {}
    ~Tap() override {
        std::lock_guard lock(state_->mutex);
        state_->onEvent = nullptr;
    }

private:
    std::shared_ptr<TapState> state_;
};

std::optional<EventPoint> RecordingEventSystem::pointerLocation() {
    std::lock_guard lock(mutex_);
    return pointer_;
}

void RecordingEventSystem::warpPointer(EventPoint to) {
    std::lock_guard lock(mutex_);
    if (refusing_) return;
    posted_.push_back(Warp{to});
    pointer_ = to;
}

bool RecordingEventSystem::postMouse(const MouseEvent& event) {
    std::lock_guard lock(mutex_);
    if (refusing_) return false;
    posted_.push_back(event);
    pointer_ = event.location;
    return true;
}

bool RecordingEventSystem::postScroll(const ScrollEvent& event) {
    std::lock_guard lock(mutex_);
    if (refusing_) return false;
    posted_.push_back(event);
    return true;
}

bool RecordingEventSystem::postKey(const KeyEvent& event) {
    std::lock_guard lock(mutex_);
    if (refusing_) return false;
    posted_.push_back(event);
    return true;
}

std::optional<std::string> RecordingEventSystem::typeShortcut(uint16_t keyCode, uint32_t modifiers) {
    std::lock_guard lock(mutex_);
    posted_.push_back(Typed{keyCode, modifiers});
    return typingError_;
}

EventSystem::SpaceSwitch RecordingEventSystem::switchSpace(int direction) {
    std::lock_guard lock(mutex_);
    posted_.push_back(SpaceRequest{direction});
    return spaceSwitch_;
}

std::vector<EventRect> RecordingEventSystem::activeDisplayBounds() {
    std::lock_guard lock(mutex_);
    return displays_;
}

double RecordingEventSystem::doubleClickInterval() {
    std::lock_guard lock(mutex_);
    return doubleClick_;
}

std::unique_ptr<PointerTap>
RecordingEventSystem::listenToPointer(std::function<void(const PointerTapEvent&)> onEvent) {
    std::lock_guard lock(mutex_);
    if (!tapAvailable_) return nullptr;
    tap_ = std::make_shared<TapState>();
    tap_->onEvent = std::move(onEvent);
    return std::make_unique<Tap>(tap_);
}

std::optional<CursorPicture> RecordingEventSystem::currentCursor() {
    std::lock_guard lock(mutex_);
    return cursor_;
}

bool RecordingEventSystem::cursorVisible() {
    std::lock_guard lock(mutex_);
    return cursorVisible_;
}

void RecordingEventSystem::setPointer(std::optional<EventPoint> at) {
    std::lock_guard lock(mutex_);
    pointer_ = at;
}

void RecordingEventSystem::setDisplays(std::vector<EventRect> displays) {
    std::lock_guard lock(mutex_);
    displays_ = std::move(displays);
}

void RecordingEventSystem::setDoubleClickInterval(double seconds) {
    std::lock_guard lock(mutex_);
    doubleClick_ = seconds;
}

void RecordingEventSystem::setCursor(std::optional<CursorPicture> cursor) {
    std::lock_guard lock(mutex_);
    cursor_ = std::move(cursor);
}

void RecordingEventSystem::setCursorVisible(bool visible) {
    std::lock_guard lock(mutex_);
    cursorVisible_ = visible;
}

void RecordingEventSystem::setTapAvailable(bool available) {
    std::lock_guard lock(mutex_);
    tapAvailable_ = available;
}

void RecordingEventSystem::setRefusing(bool refusing) {
    std::lock_guard lock(mutex_);
    refusing_ = refusing;
}

void RecordingEventSystem::setTypingError(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    typingError_ = std::move(error);
}

void RecordingEventSystem::setSpaceSwitch(SpaceSwitch answer) {
    std::lock_guard lock(mutex_);
    spaceSwitch_ = answer;
}

void RecordingEventSystem::tap(PointerTapEvent event) {
    std::shared_ptr<TapState> state;
    {
        std::lock_guard lock(mutex_);
        state = tap_;
    }
    if (!state) return;
    std::lock_guard lock(state->mutex);
    if (state->onEvent) state->onEvent(event);
}

bool RecordingEventSystem::tapOpen() {
    std::shared_ptr<TapState> state;
    {
        std::lock_guard lock(mutex_);
        state = tap_;
    }
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    return static_cast<bool>(state->onEvent);
}

std::vector<RecordingEventSystem::Posted> RecordingEventSystem::posted() {
    std::lock_guard lock(mutex_);
    return posted_;
}

std::vector<RecordingEventSystem::Posted> RecordingEventSystem::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(posted_, {});
}

std::vector<MouseEvent> RecordingEventSystem::mouseEvents() {
    std::lock_guard lock(mutex_);
    std::vector<MouseEvent> result;
    for (auto& p : posted_)
        if (auto* m = std::get_if<MouseEvent>(&p)) result.push_back(*m);
    return result;
}

std::vector<KeyEvent> RecordingEventSystem::keyEvents() {
    std::lock_guard lock(mutex_);
    std::vector<KeyEvent> result;
    for (auto& p : posted_)
        if (auto* k = std::get_if<KeyEvent>(&p)) result.push_back(*k);
    return result;
}

} // namespace lumivane
