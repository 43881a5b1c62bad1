#include "link/KGMonitorProtocol.h"
#include "link/KGMonitorRecords.h"

#include "MonitorBytes.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;

TEST(KGMonitorInputEventText, FieldsAppearInTheirFixedOrderOnlyWhenPresent) {
    struct Case {
        KGMonitorInputEvent event;
        const char* text;
    };
    const Case cases[] = {
        {{.kind = "leftDown"}, R"({"kind":"leftDown"})"},
        {{.kind = "move", .dx = 5, .dy = -2}, R"({"kind":"move","dx":5,"dy":-2})"},
        {{.kind = "keyDown", .keyCode = 36}, R"({"kind":"keyDown","keyCode":36})"},
        {{.kind = "keyUp", .keyCode = 65535}, R"({"kind":"keyUp","keyCode":65535})"},
        {{.kind = "keyUp", .keyCode = 0}, R"({"kind":"keyUp","keyCode":0})"},
        {{.kind = "scroll", .scrollY = -120}, R"({"kind":"scroll","scrollY":-120})"},
        {{.kind = "all", .dx = INT64_MIN, .dy = INT64_MAX, .scrollX = 0, .scrollY = 1, .keyCode = 7},
         R"({"kind":"all","dx":-9223372036854775808,"dy":9223372036854775807,"scrollX":0,"scrollY":1,"keyCode":7})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto packet = KGMonitorProtocol::makeInputEventPacket(c.event);
        ASSERT_GE(packet.size(), 5u);
        EXPECT_EQ(packet[4], wireByte(KGMonitorPacketType::inputEvent));
        EXPECT_EQ(KGMonitorProtocol::readBE32(packet, 0), packet.size() - 4);
        const std::string payload(packet.begin() + 5, packet.end());
        EXPECT_EQ(payload, c.text);
        // The receiving side's decoder reads back exactly what was sent.
        EXPECT_EQ(KGMonitorInputEvent::decode(payload), c.event);
    }
}

TEST(KGMonitorInputEventText, AKindThatIsNotAPlainIdentifierCannotBreakTheObject) {
    const std::string kinds[] = {R"(a"b)", "back\\slash", std::string("nl\nctl\x01", 7), R"(x","dx":1,"y":")",
                                 "caf\xC3\xA9"};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind);
        const KGMonitorInputEvent event{.kind = kind, .dy = 3};
        const auto text = KGMonitorProtocol::inputEventText(event);
        auto decoded = KGMonitorInputEvent::decode(text);
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(*decoded, event);
    }
    // Bytes that are not UTF-8 are replaced, never passed through as broken JSON.
    auto decoded = KGMonitorInputEvent::decode(KGMonitorProtocol::inputEventText({.kind = "bad\xFF"}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, "bad\xEF\xBF\xBD");
}
