#include "model/QELScreenSharingRules.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

namespace Sharing = QELScreenSharingRules;
using Strings = std::vector<std::string>;

TEST(QELScreenSharingRules, WordsAndNameParts) {
    EXPECT_EQ(Sharing::words(" Office (10.0.0.2:5900)\t[view];a,b "),
              (Strings{"Office", "10.0.0.2:5900", "view", "a", "b"}));
    EXPECT_TRUE(Sharing::words(" ();, ").empty());
    const std::pair<const char*, const char*> parts[] = {
        {"Office iMac (2)", "office imac"},
        {"Office iMac [read only]", "office imac"},
        {"Office iMac \u2014 Remmina", "office imac"},
        {"Office iMac \u2013 TigerVNC", "office imac"},
        {"Office-iMac.local.", "office imac"},
        {"office_imac.local", "office imac"},
        {"  Office   iMac  ", "office imac"},
        {"Office iMac - TigerVNC", "office imac tigervnc"}, // an unspaced or plain dash does not cut
        {"(only a suffix)", ""},
    };
    for (const auto& [title, part] : parts)
        EXPECT_EQ(Sharing::namePart(title), part) << title;
}

TEST(QELScreenSharingRules, TitlesMatchNamesAndAddresses) {
    struct Case {
        const char* title;
        const char* name;
        bool viewing;
    };
    const Case cases[] = {
        {"Office iMac (Screen Sharing)", "Office iMac", true},
        {"OFFICE IMAC \u2014 Remote", "office imac", true},
        {"office-imac.local", "Office iMac", true},
        {"Office iMac", "office_imac.local.", true},
        {"Office iMac 2", "Office iMac", false},
        {"Den", "Den", true},
        {"TV", "TV", false}, // two characters or fewer never match
        {"TV (vnc)", "tv.local", false},
        {"vnc://10.0.0.2 (10.0.0.2)", "10.0.0.2", true},
        {"Viewer 10.0.0.2", "10.0.0.2", true},
        {"10.0.0.2:5900", "10.0.0.2", false}, // ":" is no word separator
        {"10.0.0.23", "10.0.0.2", false},
        {"10.0.0", "10.0.0", true},         // three pieces: a display name, matched as a title
        {"Viewer 10.0.0", "10.0.0", false}, // ... so not as a word
        {"fe80::1%en0 [vnc]", "FE80::1%en0", true},
        {"Viewer fe80::1", "fe80::12", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sharing::isViewing({c.title}, {c.name}), c.viewing) << c.title << " / " << c.name;
    EXPECT_FALSE(Sharing::isViewing({}, {"Office"}));
    EXPECT_FALSE(Sharing::isViewing({"Office"}, {}));
    EXPECT_TRUE(Sharing::isViewing({"Mail", "Office (1)"}, {"TV", "Office"}));
}

TEST(QELScreenSharingRules, NamesInOrderWithoutEmptyOnes) {
    KGDiscoveredReceiver r;
    r.hostName = "office.local";
    r.preferredIP = "169.254.7.2";
    r.thunderboltIP = "169.254.7.2";
    r.thunderboltIPv6 = "fe80::1%bridge0";
    r.usbIP = "172.20.10.2";
    r.wifiIP = "192.168.1.9";
    r.resolvedIPv4Addresses = {"192.168.1.9", "10.0.0.2"};
    EXPECT_EQ(Sharing::names(r, "Office", std::string("Office iMac")),
              (Strings{"Office", "office.local", "Office iMac", "169.254.7.2", "169.254.7.2", "192.168.1.9",
                       "192.168.1.9", "10.0.0.2"}));
    r.hostName.reset();
    EXPECT_EQ(Sharing::names(r, "", std::nullopt),
              (Strings{"169.254.7.2", "169.254.7.2", "192.168.1.9", "192.168.1.9", "10.0.0.2"}));
}

} // namespace
} // namespace lumivane
