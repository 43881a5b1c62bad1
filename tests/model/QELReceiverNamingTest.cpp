#include "model/QELReceiverNaming.h"
#include "model/QELPictureRules.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using P = KGDisplayCapturePreset;

TEST(QELReceiverNaming, StripsPrefixesTailsAndBlanks) {
    const std::pair<const char*, const char*> cases[] = {
        {"  Lumivane Receiver Office.local.", "Office"},
        {"Lumivane Studio", "Studio"},
        {"Lumivane接收端 书房", "书房"},
        {"Kestrelgate Receiver Den", "Den"},
        {"Kestrelgate Den", "Den"},
        {"Lumivane", ""},
        {"  Kestrelgate  ", ""},
        {"Lumivane Receiver", ""},
        {"Kitchen.LOCAL", "Kitchen"},
        {"Kitchen..", "Kitchen."},                   // only one trailing dot goes
        {"Kitchen.local.", "Kitchen"},               // the dot first, then ".local"
        {"Lumivane Lumivane Hall", "Lumivane Hall"}, // at most one prefix
        {"LumivaneHall", "LumivaneHall"},
        {"", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(QELReceiverNaming::stripped(name), expected) << name;
}

TEST(QELReceiverNaming, FriendlyNameFallsBackThroughServiceAndHost) {
    using QELReceiverNaming::friendlyName;
    EXPECT_EQ(friendlyName("Lumivane Receiver Office", "svc", "host.local."), "Office");
    EXPECT_EQ(friendlyName("Lumivane", "Lumivane Den", "host"), "Den");
    EXPECT_EQ(friendlyName(" ", "Kestrelgate", "studio.local."), "studio");
    EXPECT_EQ(friendlyName("Lumivane", "Kestrelgate", std::nullopt), "Receiver");
}

TEST(QELReceiverNaming, PanelSizeFromTheEndOfThePanelText) {
    using Size = std::optional<KGPanelSize>;
    const std::pair<const char*, Size> cases[] = {
        {"5120 × 2880", KGPanelSize{5120, 2880}},
        {"4480 x 2520", KGPanelSize{4480, 2520}},
        {"4480x2520", KGPanelSize{4480, 2520}},
        {"iMac 27-inch Retina (4480x2520)", KGPanelSize{4480, 2520}},
        {"Retina 5K (5120 × 2880)", KGPanelSize{5120, 2880}},
        {"2560 x 1440\n", KGPanelSize{2560, 1440}}, // a last line break is still the end
        {"5120 by 2880", std::nullopt},             // a word between the numbers
        {"5120 × 2880 panel", std::nullopt},        // the size must end the text
        {"5120 X 2880", std::nullopt},              // only a small x or the sign ×
        {"(4480 x 2520))", std::nullopt},
        {"0 x 2880", std::nullopt},        // no panel is that small
        {"99999999999 × 2", std::nullopt}, // nor that large
        {"٥١٢٠ × ٢٨٨٠", std::nullopt},     // digits, but not decimal numbers as advertised
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(QELReceiverNaming::panelSize(text), expected) << text;
}

TEST(QELReceiverNaming, TheAdvertisedNumbersBeforeThePanelText) {
    using QELReceiverNaming::panelSize;
    KGDiscoveredReceiver r;
    r.panelSummary = "iMac (5120 × 2880)";
    r.panelSize = KGPanelSize{4480, 2520};
    EXPECT_EQ(panelSize(r), (KGPanelSize{4480, 2520}));
    r.panelSize.reset();
    EXPECT_EQ(panelSize(r), (KGPanelSize{5120, 2880}));
    r.panelSummary = "iMac 24";
    EXPECT_EQ(panelSize(r), std::nullopt);
}

TEST(QELReceiverNaming, DetailIsThePanelSizeElseThePanelText) {
    using QELReceiverNaming::friendlyDetail;
    EXPECT_EQ(friendlyDetail(KGPanelSize{5120, 2880}, "Retina 5K (5120 × 2880)"), "5120 × 2880");
    EXPECT_EQ(friendlyDetail(std::nullopt, "5120 by 2880"), "5120 by 2880");
    EXPECT_EQ(friendlyDetail(std::nullopt, ""), "");
}

TEST(QELReceiverNaming, TellsOurReceiverApp) {
    EXPECT_TRUE(QELReceiverNaming::isQEL("Lumivane Receiver", ""));
    EXPECT_TRUE(QELReceiverNaming::isQEL("", "Lumivane接收端 书房"));
    EXPECT_FALSE(QELReceiverNaming::isQEL("Kestrelgate Den", "Office"));
}

TEST(QELReceiverNaming, PrefixesKeepTheBrandOrder) {
    const std::vector<std::string> expected{"Lumivane接收端 ",       "Lumivane ",
                                            "Lumivane Receiver ",    "Lumivane ",
                                            "Kestrelgate Receiver ", "Kestrelgate "};
    EXPECT_EQ(QELReceiverNaming::appPrefixes(), expected);
}

TEST(QELPictureRules, DefaultPicture) {
    struct Case {
        bool hevc;
        std::optional<int> width;
        P engine;
        P expected;
    };
    const Case cases[] = {
        {true, 4480, P::native5k, P::native45k60},
        {false, 4480, P::native5k, P::retina4k60},
        {false, 5120, P::standard1440p, P::smooth1440p60},
        {true, 6016, P::standard1080p, P::native5k60Experimental},
        {true, 2560, P::crisp2160p60, P::smooth1440p60},
        {true, 1920, P::standard1440p, P::smooth1080p60},
        {false, 5120, P::native5k, P::crisp2160p60},
        {true, 3840, P::native5k, P::retina4k60},
        {false, 4608, P::native5k, P::retina4k60},
        {true, 4609, P::smooth1080p60, P::smooth1080p60},
        {true, 5120, P::standard1080p, P::native5k60Experimental},
        {true, std::nullopt, P::standard1440p, P::smooth1440p60},
        {false, std::nullopt, P::native5k, P::native5k},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QELPictureRules::defaultPicture(c.hevc, c.width, c.engine), c.expected)
            << c.hevc << " " << c.width.value_or(-1) << " " << rawValue(c.engine);
}

TEST(QELPictureRules, Migrated1440p) {
    using Map = std::map<std::string, std::string>;
    EXPECT_EQ(QELPictureRules::migrated1440p({{"receiver:A", "retina4k60"}}), std::nullopt);
    EXPECT_EQ(QELPictureRules::migrated1440p({}), std::nullopt);
    EXPECT_EQ(
        QELPictureRules::migrated1440p(
            {{"receiver:A", "standard1440p"}, {"service:B", "native5k"}, {"receiver:C", "standard1440p"}}),
        Map({{"receiver:A", "smooth1440p60"}, {"service:B", "native5k"}, {"receiver:C", "smooth1440p60"}}));
}

} // namespace
} // namespace lumivane
