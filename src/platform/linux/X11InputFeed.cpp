#include "platform/linux/X11InputFeed.h"

#include "platform/MacKeyCodes.h"
#include "platform/MainThread.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include <xcb/xcb.h>

namespace lumivane {

namespace {
constexpr uint16_t kCapsLockKey = 57;

// This program's display connection's resource ids: its windows are the ones they cover.
InputTapOwner ownerOfThisProgram() {
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return {};
    const xcb_setup_t* setup = xcb_get_setup(x11->connection());
    return InputTapOwner{setup->resource_id_base, setup->resource_id_mask};
}

uint32_t xButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    case Qt::BackButton:
        return 8;
    case Qt::ForwardButton:
        return 9;
    default:
        return 10;
    }
}
} // namespace

X11InputFeed::X11InputFeed(Options options) : options_(std::move(options)) {
    if (!options_.events) options_.events = EventSystem::shared();
}

X11InputFeed::~X11InputFeed() {
    stop();
}

QPoint X11InputFeed::WheelRest::add(QPoint angleDelta) {
    // One click is 120; a touchpad sends a fraction of that per event, kept until it adds up.
    auto step = [](int& rest, int delta) {
        if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0)) rest = 0; // turned back
        rest += delta;
        const int clicks = rest / kAnglePerClick;
        rest -= clicks * kAnglePerClick;
        return clicks;
    };
    const int x = step(rest.rx(), angleDelta.x());
    const int y = step(rest.ry(), angleDelta.y());
    return {x, y};
}

uint64_t X11InputFeed::flagsFromX11State(uint32_t state) {
    uint64_t flags = 0;
    if (state & XCB_MOD_MASK_SHIFT) flags |= EventFlags::shift;
    if (state & XCB_MOD_MASK_LOCK) flags |= EventFlags::capsLock;
    if (state & XCB_MOD_MASK_CONTROL) flags |= EventFlags::control;
    if (state & XCB_MOD_MASK_1) flags |= EventFlags::option;
    if (state & XCB_MOD_MASK_4) flags |= EventFlags::command;
    return flags;
}

void X11InputFeed::start(Sink sink) {
    stop();
    sink_ = std::move(sink);
    wheelRest_ = {};
    // Without a GUI application this program has no windows: everything comes from the tap.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        app->installEventFilter(this);
        filtering_ = true;
    }
    const int generation = ++*generation_;
    std::weak_ptr<int> current = generation_;
    QPointer<X11InputFeed> self(this);
    tap_ = options_.events->listenToInput(ownerOfThisProgram(),
                                          [self, current, generation](const InputTapEvent& e) {
                                              runOnMain([self, current, generation, e] {
                                                  auto live = current.lock();
                                                  if (self && live && *live == generation)
                                                      self->deliverFromTap(e);
                                              });
                                          });
}

void X11InputFeed::stop() {
    ++*generation_;
    tap_.reset();
    if (filtering_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    filtering_ = false;
    sink_ = nullptr;
}

std::optional<EventRect> X11InputFeed::screenAt(EventPoint point) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    QScreen* screen = QGuiApplication::screenAt(QPoint(int(point.x), int(point.y)));
    if (!screen) return std::nullopt;
    const QRect g = screen->geometry();
    return EventRect{double(g.x()), double(g.y()), double(g.width()), double(g.height())};
}

void X11InputFeed::deliverFromTap(const InputTapEvent& e) {
    if (!sink_) return;
    if (e.synthetic && !options_.relaySyntheticInput) return;
    InputFeedEvent input;
    input.location = e.location;
    input.flags = e.flags;
    input.capsLocked = e.capsLocked;
    switch (e.kind) {
    case InputTapEvent::Kind::keyPress:
    case InputTapEvent::Kind::keyRelease: {
        auto code = MacKeyCodes::macKeyCode(uint8_t(e.detail));
        if (!code) return;
        // This program's own keys come through the filter, but Caps Lock only from here.
        if (e.towardOwnWindow && *code != kCapsLockKey) return;
        input.type = e.kind == InputTapEvent::Kind::keyPress ? InputFeedEvent::Type::keyDown
                                                             : InputFeedEvent::Type::keyUp;
        input.keyCode = *code;
        break;
    }
    case InputTapEvent::Kind::buttonPress:
    case InputTapEvent::Kind::buttonRelease:
        if (e.towardOwnWindow) return;
        input.type = e.kind == InputTapEvent::Kind::buttonPress ? InputFeedEvent::Type::buttonDown
                                                                : InputFeedEvent::Type::buttonUp;
        input.button = e.detail;
        break;
    case InputTapEvent::Kind::motion:
        input.type = InputFeedEvent::Type::motion;
        input.dx = e.dx;
        input.dy = e.dy;
        input.local = e.towardOwnWindow;
        input.screen = screenAt(e.location);
        break;
    }
    sink_(input);
}

bool X11InputFeed::eventFilter(QObject* watched, QEvent* event) {
    // Windows only: a widget gets the same event again from its window.
    if (!sink_ || !watched->isWindowType()) return false;
    InputFeedEvent input;
    input.local = true;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool down = event->type() == QEvent::KeyPress;
        // X repeats a held key as release and press pairs: only the presses are kept.
        if (!down && key->isAutoRepeat()) return false;
        auto code = MacKeyCodes::macKeyCode(uint8_t(key->nativeScanCode()));
        if (!code || *code == kCapsLockKey) return false;
        input.type = down ? InputFeedEvent::Type::keyDown : InputFeedEvent::Type::keyUp;
        input.keyCode = *code;
        input.repeat = key->isAutoRepeat();
        input.flags = flagsFromX11State(key->nativeModifiers());
        input.capsLocked = (input.flags & EventFlags::capsLock) != 0;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        input.type = event->type() == QEvent::MouseButtonPress ? InputFeedEvent::Type::buttonDown
                                                               : InputFeedEvent::Type::buttonUp;
        input.button = xButtonOf(mouse->button());
        const QPointF global = mouse->globalPosition();
        input.location = EventPoint{global.x(), global.y()};
        break;
    }
    case QEvent::Wheel: {
        const QPoint clicks = wheelRest_.add(static_cast<QWheelEvent*>(event)->angleDelta());
        input.type = InputFeedEvent::Type::scroll;
        input.dx = clicks.x();
        input.dy = clicks.y();
        break;
    }
    default:
        return false;
    }
    return sink_(input);
}

} // namespace lumivane
