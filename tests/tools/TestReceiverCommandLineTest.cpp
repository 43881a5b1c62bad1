// The program's options: every one reaches the options it names, and bad values are refused
// with the argument named.
#include "TestReceiverCommandLine.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testreceiver;

namespace {

std::optional<TestReceiverCommandLine> parse(std::vector<std::string> args, std::string* error = nullptr) {
    std::string ignored;
    return TestReceiverCommandLine::parse(args, error ? *error : ignored);
}

TEST(TestReceiverCommandLineTest, DefaultsListenOnTheProductPortEverywhere) {
    auto line = parse({});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->options.port, 54321);
    EXPECT_EQ(line->options.bindAddress, "0.0.0.0");
    EXPECT_FALSE(line->options.fixedCode);
    EXPECT_EQ(line->options.profile, TestReceiverOptions::defaultProfile());
    EXPECT_EQ(line->keyDir, TestReceiverCommandLine::defaultKeyDir());
}

TEST(TestReceiverCommandLineTest, ProfileAndScriptOptionsReachTheirFields) {
    auto line = parse({"--port",
                       "0",
                       "--bind",
                       "127.0.0.1",
                       "--name",
                       "Den iMac",
                       "--panel",
                       "4480x2520",
                       "--mode",
                       "2240x1260",
                       "--capture",
                       "3840x2160",
                       "--refresh",
                       "59.94",
                       "--hidpi",
                       "off",
                       "--hevc",
                       "off",
                       "--raw-nv12",
                       "on",
                       "--cursor-image",
                       "off",
                       "--night-shift",
                       "on",
                       "--fixed-code",
                       "012345",
                       "--teardown",
                       "receiver_imac_desktop",
                       "--send-tweaks",
                       "on,off",
                       "--send-input",
                       "scroll:0,-3",
                       "--send-input",
                       "keyDown:36",
                       "--send-clipboard",
                       "",
                       "--close-after-frames",
                       "10",
                       "--action-delay-ms",
                       "250",
                       "--duration",
                       "1.5",
                       "--exit-after-connection",
                       "--flip-key-exchange",
                       "--no-pairing"});
    ASSERT_TRUE(line);
    const auto& o = line->options;
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.deviceName, "Den iMac");
    EXPECT_EQ(o.profile.receiverName, "Den iMac");
    EXPECT_EQ(o.profile.panelWidth, 4480);
    EXPECT_EQ(o.profile.modeHeight, 1260);
    EXPECT_EQ(o.profile.captureWidth, 3840);
    EXPECT_DOUBLE_EQ(o.profile.refreshRate, 59.94);
    EXPECT_FALSE(o.profile.hiDPI);
    EXPECT_EQ(o.profile.supportsHEVCDecode, false);
    EXPECT_EQ(o.profile.supportsRawNV12, true);
    EXPECT_EQ(o.profile.cursorImage, false);
    EXPECT_EQ(o.profile.supportsNightShift, true);
    EXPECT_EQ(o.fixedCode, "012345");
    EXPECT_FALSE(o.allowPairing);
    EXPECT_EQ(o.script.teardownReason, "receiver_imac_desktop");
    EXPECT_EQ(o.script.displayTweaks, (KGMonitorDisplayTweaks{true, false}));
    ASSERT_EQ(o.script.inputEvents.size(), 2u);
    EXPECT_EQ(o.script.inputEvents[0].scrollY, -3);
    EXPECT_EQ(o.script.inputEvents[1].keyCode, 36);
    EXPECT_EQ(o.script.clipboardText, "");
    EXPECT_EQ(o.script.closeAfterFrames, 10u);
    EXPECT_EQ(o.script.actionDelay, std::chrono::milliseconds(250));
    EXPECT_TRUE(o.script.flipKeyExchange);
    EXPECT_EQ(line->durationSeconds, 1.5);
    EXPECT_TRUE(line->exitAfterConnection);
}

TEST(TestReceiverCommandLineTest, RefusesBadValuesNamingTheArgument) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--port", "65536"}, "bad value for --port: 65536"},
        {{"--port", "-1"}, "bad value for --port: -1"},
        {{"--panel", "0x2880"}, "bad value for --panel: 0x2880"},
        {{"--panel", "5120"}, "bad value for --panel: 5120"},
        {{"--mode", "99999x10"}, "bad value for --mode: 99999x10"},
        {{"--refresh", "nan"}, "bad value for --refresh: nan"},
        {{"--fixed-code", "12345"}, "bad value for --fixed-code: 12345"},
        {{"--fixed-code", "12a456"}, "bad value for --fixed-code: 12a456"},
        {{"--send-input", "move\"}:1"}, "bad value for --send-input: move\"}:1"},
        {{"--send-input", "keyDown:70000"}, "bad value for --send-input: keyDown:70000"},
        {{"--send-tweaks", "on"}, "bad value for --send-tweaks: on"},
        {{"--teardown", ""}, "bad value for --teardown: "},
        {{"--duration", "0"}, "bad value for --duration: 0"},
        {{"--hevc", "maybe"}, "bad value for --hevc: maybe"},
        {{"--port"}, "--port needs a value"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--legacy", "--silent"}, "--legacy and --silent exclude each other"},
        {{"--png-every", "5"}, "--png-every needs --png-dir"},
    };
    for (const auto& [args, expected] : cases) {
        std::string error;
        EXPECT_FALSE(parse(args, &error)) << expected;
        EXPECT_EQ(error, expected);
    }
}

TEST(TestReceiverCommandLineTest, InputEventTextsMapToTheirFields) {
    std::string error;
    auto move = parseInputEvent("leftDrag:4,5", error);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->dx, 4);
    EXPECT_EQ(move->dy, 5);
    auto plain = parseInputEvent("switchNextTarget", error);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, KGMonitorInputEvent{"switchNextTarget"});
    EXPECT_FALSE(parseInputEvent("keyUp:1,2", error));
    EXPECT_FALSE(parseInputEvent(":1", error));
}

} // namespace
