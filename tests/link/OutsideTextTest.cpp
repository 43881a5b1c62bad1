// A peer's name and teardown reason are outside text: they reach log lines and the terminal
// escaped, valid and cut to a bounded length, and never break the JSON summary.
#include "ReceiverFixture.h"
#include "link/KGMonitorRecords.h"
#include "platform/UnifiedLog.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumivane;

namespace {
class OutsideTextTest : public testkit::ReceiverFixture {};

bool safe(const std::string& line) {
    return isValidUtf8(line) && std::none_of(line.begin(), line.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
           });
}
} // namespace

TEST(LogSafeField, EscapesReplacesAndCutsOutsideText) {
    EXPECT_EQ(logSafeField("Kitchen iMac"), "Kitchen iMac");
    EXPECT_EQ(logSafeField("\x1b[2J\a\n[sender] forged"), "\\x1B[2J\\x07⏎[sender] forged");
    EXPECT_EQ(logSafeField("Büro\xFF"), "Büro\uFFFD");
    // Cut at a character boundary, never inside "ü", and told how long the text was.
    EXPECT_EQ(logSafeField("aaaü", 4), "aaa…(5 bytes)");
    const std::string huge(1 << 20, 'x');
    const std::string shown = logSafeField(huge);
    std::string expected(kLogFieldMax, 'x');
    expected += "…(1048576 bytes)";
    EXPECT_EQ(shown, expected);
}

TEST_F(OutsideTextTest, AHostileSendersNameAndReasonReachTheReceiversLinesSafely) {
    ASSERT_EQ(qel_sec_identity_generate(&senderIdentity, "Evil\x1b[31m\a\nforged\xFF"), 0);
    startReceiver();
    auto peer = connectSecure();
    KGMonitorTeardown teardown;
    teardown.reason = "\x1b]0;owned\a\n[test-receiver] forged line " + std::string(1 << 20, 'x');
    ASSERT_TRUE(peer->send(KGMonitorPacketType::teardown, *teardown.encode()));
    // A megabyte of JSON takes its time under a sanitizer on a busy machine.
    ASSERT_TRUE(receiver->waitFor([](const auto& s) { return s.teardownReceived.has_value(); }, ms(30000)));
    const auto summary = receiver->summary();
    EXPECT_NO_THROW((void)summary.toJsonLine());

    std::lock_guard lock(logMutex);
    bool sawName = false, sawReason = false;
    for (const auto& line : logLines) {
        EXPECT_TRUE(safe(line)) << line.substr(0, 200);
        EXPECT_LT(line.size(), 1024u);
        sawName = sawName || line == "pairing: paired with \"Evil\\x1B[31m\\x07⏎forged\uFFFD\"";
        sawReason =
            sawReason || line.starts_with("teardown from the sender: \\x1B]0;owned\\x07⏎[test-receiver]");
    }
    EXPECT_TRUE(sawName);
    EXPECT_TRUE(sawReason);
}
