// The receiver's key codes and buttons as the compositor's evdev codes.
#include "platform/wayland/MutterInputInjector.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

namespace lumivane {
namespace {

TEST(MutterInputInjectorTest, WireKeyCodesBecomeEvdevCodesByPosition) {
    const struct {
        uint16_t mac;
        uint32_t evdev;
    } cases[] = {{0x00, KEY_A},        {0x24, KEY_ENTER},   {0x31, KEY_SPACE}, {0x35, KEY_ESC},
                 {0x37, KEY_LEFTMETA}, {0x3A, KEY_LEFTALT}, {0x7B, KEY_LEFT},  {0x7A, KEY_F1}};
    for (const auto& c : cases)
        EXPECT_EQ(MutterInputInjector::evdevKey(c.mac), c.evdev) << c.mac;
    EXPECT_FALSE(MutterInputInjector::evdevKey(0xFFFF));
}

TEST(MutterInputInjectorTest, ButtonsAreTheKernelsButtons) {
    EXPECT_EQ(MutterInputInjector::evdevButton(MouseButton::left), uint32_t{BTN_LEFT});
    EXPECT_EQ(MutterInputInjector::evdevButton(MouseButton::right), uint32_t{BTN_RIGHT});
    EXPECT_EQ(MutterInputInjector::evdevButton(MouseButton::center), uint32_t{BTN_MIDDLE});
}

} // namespace
} // namespace lumivane
