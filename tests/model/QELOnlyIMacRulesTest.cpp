#include "model/QELOnlyIMacRules.h"
#include "model/QELSharingState.h"
#include "model/QELStrings.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivane {
namespace {

using Row = QELOnlyIMacRules::Row;
using State = QELOnlyIMacRules::State;
using Inputs = QELOnlyIMacRules::Inputs;
using Switch = QELSharingState::Switch;

Inputs allReady() {
    return {true, true, false, true, true, QELInputRole::iMacControlsMac, true, true};
}

TEST(QELOnlyIMacRules, RowStatesFirstMatchWins) {
    struct Case {
        const char* what;
        void (*change)(Inputs&);
        Row row;
        State expected;
    };
    const Case cases[] = {
        {"ready", [](Inputs&) {}, Row::screenRecording, State::done},
        {"no recording", [](Inputs& i) { i.screenRecording = false; }, Row::screenRecording,
         State::openSettings},
        {"login on despite approval", [](Inputs& i) { i.launchAtLoginNeedsApproval = true; },
         Row::openAtLogin, State::done},
        {"approval pending outside installed place",
         [](Inputs& i) {
             i.launchAtLogin = false;
             i.launchAtLoginNeedsApproval = true;
             i.canRegisterLogin = false;
         },
         Row::openAtLogin, State::openSettings},
        {"can register", [](Inputs& i) { i.launchAtLogin = false; }, Row::openAtLogin, State::turnOn},
        {"cannot register",
         [](Inputs& i) {
             i.launchAtLogin = false;
             i.canRegisterLogin = false;
         },
         Row::openAtLogin, State::moveToApplications},
        {"auto connect off", [](Inputs& i) { i.autoConnect = false; }, Row::autoConnect, State::turnOn},
        {"role off", [](Inputs& i) { i.inputRole = QELInputRole::off; }, Row::keyboardMouse, State::turnOn},
        {"role the other way", [](Inputs& i) { i.inputRole = QELInputRole::macControlsIMac; },
         Row::keyboardMouse, State::turnOn},
        {"role on, refused here", [](Inputs& i) { i.takesReceiverInput = false; }, Row::keyboardMouse,
         State::openSettings},
        {"sharing unknown", [](Inputs& i) { i.screenSharing.reset(); }, Row::screenSharing, State::check},
        {"sharing off", [](Inputs& i) { i.screenSharing = false; }, Row::screenSharing, State::openSettings},
        {"login unknown", [](Inputs& i) { i.remoteLogin.reset(); }, Row::remoteLogin, State::check},
        {"login off", [](Inputs& i) { i.remoteLogin = false; }, Row::remoteLogin, State::openSettings},
        {"login on", [](Inputs&) {}, Row::remoteLogin, State::done},
    };
    for (const auto& c : cases) {
        auto inputs = allReady();
        c.change(inputs);
        EXPECT_EQ(QELOnlyIMacRules::state(c.row, inputs), c.expected) << c.what;
    }
}

TEST(QELOnlyIMacRules, ReadyCountIsTheRowsThatAreDone) {
    EXPECT_EQ(QELOnlyIMacRules::readyCount(allReady()), 6);
    auto unknown = allReady();
    unknown.screenSharing.reset();
    unknown.remoteLogin.reset();
    EXPECT_EQ(QELOnlyIMacRules::readyCount(unknown), 4);
    EXPECT_EQ(QELOnlyIMacRules::readyCount(Inputs{}), 0);
    // Each row is counted exactly when its state is done.
    auto mixed = allReady();
    mixed.autoConnect = false;
    mixed.remoteLogin = false;
    int done = 0;
    for (Row row : QELOnlyIMacRules::kRows)
        done += QELOnlyIMacRules::state(row, mixed) == State::done;
    EXPECT_EQ(QELOnlyIMacRules::readyCount(mixed), done);
    EXPECT_EQ(done, 4);
}

TEST(QELOnlyIMacRules, RowNamesRoundTripInExactCase) {
    for (Row row : QELOnlyIMacRules::kRows)
        EXPECT_EQ(QELOnlyIMacRules::rowNamed(QELOnlyIMacRules::name(row)), row);
    EXPECT_EQ(QELOnlyIMacRules::rowNamed("keyboardMouse"), Row::keyboardMouse);
    EXPECT_FALSE(QELOnlyIMacRules::rowNamed("KeyboardMouse"));
    EXPECT_FALSE(QELOnlyIMacRules::rowNamed(""));
    EXPECT_TRUE(QELOnlyIMacRules::showsStateOnly(Row::openAtLogin));
    EXPECT_TRUE(QELOnlyIMacRules::showsStateOnly(Row::autoConnect));
    EXPECT_FALSE(QELOnlyIMacRules::showsStateOnly(Row::screenSharing));
}

TEST(QELOnlyIMacRules, TextsInBothLanguages) {
    const QELStrings en(false), zh(true);
    const std::tuple<Row, State, const char*, const char*> cases[] = {
        {Row::screenRecording, State::done, "Lumivane can read the X display", "Lumivane 可以读取 X 显示"},
        {Row::screenRecording, State::openSettings, "Let Lumivane read the X display",
         "让 Lumivane 读取 X 显示"},
        {Row::openAtLogin, State::moveToApplications, "Open at login", "登录时打开"},
        {Row::autoConnect, State::turnOn, "Connect automatically when the cable goes in", "接上线就自动连接"},
        {Row::keyboardMouse, State::done, "Keyboard & Mouse: Control this computer from the receiver",
         "键盘与鼠标：用接收端控制本机"},
        {Row::screenSharing, State::done, "Screen Sharing is on", "已打开「屏幕共享」"},
        {Row::screenSharing, State::openSettings, "Turn on Screen Sharing", "打开「屏幕共享」"},
        {Row::screenSharing, State::check, "Screen Sharing", "屏幕共享"},
        {Row::remoteLogin, State::done, "Remote Login is on", "已打开「远程登录」"},
        {Row::remoteLogin, State::turnOn, "Turn on Remote Login", "打开「远程登录」"},
        {Row::remoteLogin, State::check, "Remote Login", "远程登录"},
    };
    for (const auto& [row, state, english, chinese] : cases) {
        EXPECT_EQ(en.onlyIMacRow(row, state), english);
        EXPECT_EQ(zh.onlyIMacRow(row, state), chinese);
    }
    // GNOME's compositor shows the screen through its screen cast, whatever the system's version.
    QELDesktopPlaces gnomeWayland;
    gnomeWayland.gnomeWayland = gnomeWayland.gnome = true;
    EXPECT_EQ(QELStrings(false, 15).in(gnomeWayland).onlyIMacRow(Row::screenRecording, State::check),
              "Let Lumivane use GNOME’s screen cast");
    EXPECT_EQ(zh.in(gnomeWayland).onlyIMacRow(Row::screenRecording, State::done),
              "GNOME 的屏幕投射把屏幕提供给 Lumivane");
    EXPECT_EQ(en.onlyIMacSummary(3, 6), "Use only the receiver: 3 of 6 ready");
    EXPECT_EQ(zh.onlyIMacSummary(3, 6), "以后只用接收端：已准备好 3 / 6 项");
}

// /proc/net/tcp and tcp6 as the kernel writes them (trimmed after the inode).
constexpr const char* kTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 101\n"
    "   1: 0100007F:170C 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 102\n"
    "   2: 00000000:170C 0A00000A:D431 01 00000000:00000000 00:00000000 00000000     0        0 103\n"
    "   3: 0500A8C0:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 104\n"
    "   4: 00000000:ZZZZ 00000000:0000 0A\n"
    "   5: 00000000\n"
    "garbage\n";
constexpr const char* kTcp6 =
    "  sl  local_address                         remote_address                        st\n"
    "   0: 00000000000000000000000000000000:170C 00000000000000000000000000000000:0000 0A 0\n"
    "   1: 00000000000000000000000001000000:0016 00000000000000000000000000000000:0000 0A 0\n"
    "   2: 000080FE000000000000000001000000:0017 00000000000000000000000000000000:0000 0A 0\n";

TEST(QELSharingState, ListeningPortsAreWildcardListenersOnly) {
    // 22 on the wildcard; 5900 only on loopback, or connected (not listening); 8080 on one address.
    EXPECT_EQ(QELSharingState::listeningPorts(kTcp), std::set<int>{22});
    // 5900 on "::"; 22 on "::1" and 23 on a link-local address do not count.
    EXPECT_EQ(QELSharingState::listeningPorts(kTcp6), std::set<int>{5900});
    EXPECT_TRUE(QELSharingState::listeningPorts("").empty());
}

TEST(QELSharingState, UnitStatesAndListenersDecide) {
    using O = std::optional<std::string>;
    struct SwitchCase {
        std::vector<O> states;
        Switch expected;
    };
    const SwitchCase switches[] = {
        {{O("enabled")}, Switch::on},
        {{O("alias"), O("enabled")}, Switch::on}, // a distribution's alias beside the real unit
        {{O(), O("enabled-runtime")}, Switch::on},
        {{O("disabled"), O("not-found")}, Switch::off},
        {{O("masked")}, Switch::off},
        {{O("not-found"), O("static")}, Switch::noUnit},
        {std::vector<O>{}, Switch::noUnit},
        {{O("disabled"), O()}, Switch::unreadable}, // an unread unit could be the one that is on
    };
    for (const auto& [states, expected] : switches)
        EXPECT_EQ(QELSharingState::switchOf(states), expected) << int(expected);

    using B = std::optional<bool>;
    const std::tuple<Switch, bool, B> table[] = {
        {Switch::on, true, B(true)},      {Switch::on, false, B()},        {Switch::off, true, B()},
        {Switch::off, false, B(false)},   {Switch::noUnit, true, B()},     {Switch::noUnit, false, B(false)},
        {Switch::unreadable, false, B()}, {Switch::unreadable, true, B()},
    };
    for (const auto& [unitSwitch, listening, expected] : table)
        EXPECT_EQ(QELSharingState::serviceState(unitSwitch, listening), expected)
            << int(unitSwitch) << " " << listening;

    EXPECT_EQ(QELSharingState::from(kTcp, kTcp6, Switch::on, Switch::on), (QELSharingState{true, true}));
    // Screen sharing switched on but nothing listening on its port: undetermined.
    EXPECT_EQ(QELSharingState::from(kTcp, std::nullopt, Switch::on, Switch::off), (QELSharingState{{}, {}}));
    EXPECT_EQ(QELSharingState::from("", "", Switch::noUnit, Switch::off), (QELSharingState{false, false}));
    EXPECT_EQ(QELSharingState::from(std::nullopt, kTcp6, Switch::on, Switch::on), QELSharingState{});
}

TEST(QELSharingState, ReadTakesTheTablesAndEachUnitListed) {
    testkit::TempDir dir;
    const auto net = dir.path() / "net";
    std::filesystem::create_directories(net);
    std::vector<std::string> asked;
    QELSharingState::Sources sources;
    sources.procNet = net;
    sources.screenSharingUnits = {"user:vnc.service"};
    sources.remoteLoginUnits = {"sshd.service", "ssh.service"};
    sources.unitFileState = [&](const std::string& unit) -> std::optional<std::string> {
        asked.push_back(unit);
        if (unit == "ssh.service") return "enabled";
        if (unit == "sshd.service") return "alias";
        return "disabled";
    };
    // No tables at all: nothing is known, and no unit is asked.
    EXPECT_EQ(QELSharingState::read(sources), QELSharingState{});
    EXPECT_TRUE(asked.empty());
    std::ofstream(net / "tcp") << kTcp;
    EXPECT_EQ(QELSharingState::read(sources), (QELSharingState{false, true}));
    EXPECT_EQ(asked, (std::vector<std::string>{"user:vnc.service", "sshd.service", "ssh.service"}));
    std::ofstream(net / "tcp6") << kTcp6;
    EXPECT_EQ(QELSharingState::read(sources), (QELSharingState{{}, true}));
}

// A listening socket on an ephemeral port; 0 when it could not be opened.
struct Listener {
    explicit Listener(in_addr_t address) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(address);
        socklen_t size = sizeof at;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), size) != 0 || listen(fd, 1) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        port = ntohs(at.sin_port);
    }
    ~Listener() {
        if (fd >= 0) close(fd);
    }
    int fd = -1;
    int port = 0;
};

TEST(QELSharingState, FindsARealWildcardListenerButNotALoopbackOne) {
    Listener everywhere(INADDR_ANY), loopback(INADDR_LOOPBACK);
    ASSERT_TRUE(everywhere.port && loopback.port);
    std::ifstream in("/proc/net/tcp");
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto ports = QELSharingState::listeningPorts(table);
    EXPECT_TRUE(ports.count(everywhere.port));
    EXPECT_FALSE(ports.count(loopback.port));
}

} // namespace
} // namespace lumivane
