// The compositor's GetCurrentState answer is outside input: a stand-in for the compositor on a bus
// of the test's own answers with one fault each, and the reader refuses it with the reason (or,
// for a flag of the wrong type, does not believe it) instead of reading past it.
#include "platform/wayland/MutterDisplayConfig.h"
#include "platform/wayland/MutterDisplaySystem.h"
#include "testing/EventLoop.h"
#include "testing/MutterLayoutNow.h"
#include "testing/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {

// GetCurrentState's pieces, written as the compositor writes them.
struct FakeSpec {
    QString connector, vendor = "MetaVendor", product = "Panel", serial = "0x01";
};
struct FakeMode {
    QString id;
    int width = 0, height = 0;
    double refresh = 60, preferredScale = 1;
    QList<double> scales{1.0};
    QVariantMap properties;
};
struct FakeMonitor {
    FakeSpec spec;
    QList<FakeMode> modes;
    QVariantMap properties;
};
struct FakeLogical {
    int x = 0, y = 0;
    double scale = 1;
    uint transform = 0;
    bool primary = false;
    QList<FakeSpec> monitors;
    QVariantMap properties;
};

} // namespace

Q_DECLARE_METATYPE(FakeSpec)
Q_DECLARE_METATYPE(FakeMode)
Q_DECLARE_METATYPE(FakeMonitor)
Q_DECLARE_METATYPE(FakeLogical)

namespace {

QDBusArgument& operator<<(QDBusArgument& out, const FakeSpec& s) {
    out.beginStructure();
    out << s.connector << s.vendor << s.product << s.serial;
    out.endStructure();
    return out;
}
QDBusArgument& operator<<(QDBusArgument& out, const FakeMode& m) {
    out.beginStructure();
    out << m.id << m.width << m.height << m.refresh << m.preferredScale << m.scales << m.properties;
    out.endStructure();
    return out;
}
QDBusArgument& operator<<(QDBusArgument& out, const FakeMonitor& m) {
    out.beginStructure();
    out << m.spec << m.modes << m.properties;
    out.endStructure();
    return out;
}
QDBusArgument& operator<<(QDBusArgument& out, const FakeLogical& l) {
    out.beginStructure();
    out << l.x << l.y << l.scale << l.transform << l.primary << l.monitors << l.properties;
    out.endStructure();
    return out;
}
// Only written here; QtDBus wants both directions of a type it knows.
const QDBusArgument& operator>>(const QDBusArgument& in, FakeSpec&) {
    return in;
}
const QDBusArgument& operator>>(const QDBusArgument& in, FakeMode&) {
    return in;
}
const QDBusArgument& operator>>(const QDBusArgument& in, FakeMonitor&) {
    return in;
}
const QDBusArgument& operator>>(const QDBusArgument& in, FakeLogical&) {
    return in;
}

// Two monitors side by side, the first the primary one: what a desk answers.
struct FakeState {
    uint serial = 7;
    QList<FakeMonitor> monitors;
    QList<FakeLogical> logical;
    QVariantMap properties{{"layout-mode", QVariant::fromValue(2u)}};
    bool wrongShape = false;

    static FakeState desk() {
        FakeState state;
        const QVariantMap current{{"is-current", true}};
        state.monitors = {
            {{"DP-1"},
             {{"2560x1440@59.951", 2560, 1440, 59.951, 1, {1.0}, current}},
             {{"is-builtin", false}}},
            {{"eDP-1"},
             {{"1920x1200@60.000", 1920, 1200, 60, 1, {1.0, 2.0}, current}},
             {{"is-builtin", true}}},
        };
        state.logical = {{0, 0, 1, 0, true, {state.monitors[0].spec}, {}},
                         {2560, 0, 2, 0, false, {state.monitors[1].spec}, {}}};
        return state;
    }
};

// The compositor's display configuration, answering on a thread of its own (the reader's call
// blocks the main thread).
class FakeDisplayConfig final : public QDBusVirtualObject {
public:
    void set(FakeState state) {
        std::lock_guard lock(mutex_);
        state_ = std::move(state);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "GetCurrentState") return false;
        std::lock_guard lock(mutex_);
        ++asked_;
        if (holding_) {
            message.setDelayedReply(true);
            held_.emplace_back(message, connection);
            return true;
        }
        answer(message, connection);
        return true;
    }
    // Keeps every question unanswered, as a compositor that hangs, until answerHeld().
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void answerHeld() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        for (const auto& [message, connection] : held_)
            answer(message, connection);
        held_.clear();
    }
    int asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    // Under `mutex_`.
    void answer(const QDBusMessage& message, const QDBusConnection& connection) {
        if (state_.wrongShape) {
            connection.send(message.createReply(QString("no monitors here")));
            return;
        }
        connection.send(message.createReply(
            {QVariant::fromValue(state_.serial), QVariant::fromValue(state_.monitors),
             QVariant::fromValue(state_.logical), QVariant::fromValue(state_.properties)}));
    }

    std::mutex mutex_;
    FakeState state_;
    bool holding_ = false;
    int asked_ = 0;
    std::vector<std::pair<QDBusMessage, QDBusConnection>> held_;
};

class MutterDisplayConfigTest : public ::testing::Test {
protected:
    static constexpr char kPath[] = "/org/gnome/Mutter/DisplayConfig";

    void SetUp() override {
        qDBusRegisterMetaType<FakeSpec>();
        qDBusRegisterMetaType<QList<FakeSpec>>();
        qDBusRegisterMetaType<FakeMode>();
        qDBusRegisterMetaType<QList<FakeMode>>();
        qDBusRegisterMetaType<FakeMonitor>();
        qDBusRegisterMetaType<QList<FakeMonitor>>();
        qDBusRegisterMetaType<FakeLogical>();
        qDBusRegisterMetaType<QList<FakeLogical>>();
        ASSERT_FALSE(bus_.address().isEmpty());
        compositor_ = QDBusConnection::connectToBus(bus_.address(), "fake-compositor");
        reader_ = QDBusConnection::connectToBus(bus_.address(), "reader");
        ASSERT_TRUE(compositor_.registerService("org.gnome.Mutter.DisplayConfig"));
        config_.moveToThread(&thread_);
        thread_.start();
        ASSERT_TRUE(compositor_.registerVirtualObject(kPath, &config_));
    }
    void TearDown() override {
        compositor_.unregisterObject(kPath);
        thread_.quit();
        thread_.wait();
        QDBusConnection::disconnectFromBus("reader");
        QDBusConnection::disconnectFromBus("fake-compositor");
    }

    std::optional<lumivane::MutterLayout> read(FakeState state, QString& error) {
        config_.set(std::move(state));
        return lumivane::testkit::mutterLayoutNow(reader_, error);
    }

    lumivane::testkit::PrivateBus bus_;
    QDBusConnection compositor_{QString()}, reader_{QString()};
    FakeDisplayConfig config_;
    QThread thread_;
};

// A compositor that holds its names and does not answer holds none of the display system's
// callers (the main thread among them): the arrangement is asked for at start, what was last read
// is given meanwhile, and the answer, when it comes, is read and told as a change of the main
// display's mode. A change told while a question is out is asked after its answer, once.
TEST_F(MutterDisplayConfigTest, ACompositorThatHoldsItsAnswerHoldsNoCaller) {
    using lumivane::DisplayID;
    using lumivane::MutterDisplaySystem;
    constexpr DisplayID kMain = MutterDisplaySystem::kMainDisplay;
    config_.set(FakeState::desk());
    config_.hold();
    MutterDisplaySystem displays(reader_);
    std::vector<std::pair<DisplayID, uint32_t>> told;
    displays.addReconfigurationCallback([&](DisplayID id, uint32_t flags) { told.emplace_back(id, flags); });
    ASSERT_TRUE(lumivane::testkit::spinUntil([&] { return config_.asked() == 1; }));

    // Nothing read yet: the main display alone, with no place or mode.
    EXPECT_EQ(displays.onlineDisplays(), std::vector<DisplayID>{kMain});
    EXPECT_EQ(displays.activeDisplays(), std::vector<DisplayID>{kMain});
    EXPECT_EQ(displays.bounds(kMain), lumivane::DisplayRect{});
    EXPECT_FALSE(displays.currentMode(kMain));
    EXPECT_FALSE(displays.isBuiltin(kMain));
    EXPECT_EQ(displays.captureDisplayName(kMain), "");
    EXPECT_EQ(displays.beginConfiguration(nullptr)->complete(lumivane::DisplayConfigureOption::forSession),
              lumivane::display_error::success);
    // The compositor says its monitors changed while the question is out: not asked twice at once.
    compositor_.send(QDBusMessage::createSignal(kPath, "org.gnome.Mutter.DisplayConfig", "MonitorsChanged"));
    lumivane::testkit::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(config_.asked(), 1);
    EXPECT_TRUE(told.empty());

    config_.answerHeld();
    ASSERT_TRUE(lumivane::testkit::spinUntil([&] { return displays.currentMode(kMain).has_value(); }));
    EXPECT_EQ(displays.currentMode(kMain)->pixelWidth, 2560);
    EXPECT_EQ(displays.bounds(kMain).width, 2560);
    EXPECT_EQ(displays.captureDisplayName(kMain), "mutter:monitor:DP-1");
    EXPECT_EQ(displays.onlineDisplays().size(), 2u);
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const auto& change) {
        return change.first == kMain && (change.second & lumivane::kDisplaySetModeFlag);
    }));
    // The change told meanwhile is asked for once the first answer is in.
    EXPECT_TRUE(lumivane::testkit::spinUntil([&] { return config_.asked() == 2; }));
    lumivane::testkit::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(config_.asked(), 2);
}

TEST_F(MutterDisplayConfigTest, ADeskIsReadWithEveryMonitorsPlaceModeScaleAndRole) {
    QString error;
    const auto layout = read(FakeState::desk(), error);
    ASSERT_TRUE(layout) << error.toStdString();
    EXPECT_EQ(layout->serial, 7u);
    ASSERT_EQ(layout->monitors.size(), 2u);
    const auto& external = layout->monitors[0];
    EXPECT_EQ(
        (std::tuple{external.connector, external.modeID, external.width, external.height, external.primary}),
        (std::tuple{QString("DP-1"), QString("2560x1440@59.951"), 2560, 1440, true}));
    EXPECT_DOUBLE_EQ(external.refresh, 59.951);
    const auto& panel = layout->monitors[1];
    EXPECT_TRUE(panel.builtin);
    EXPECT_FALSE(panel.primary);
    EXPECT_EQ((std::tuple{panel.x, panel.y, panel.logicalWidth, panel.logicalHeight, panel.scale}),
              (std::tuple{2560, 0, 1920, 1200, 2.0}));
    EXPECT_EQ(lumivane::mutterMainConnector(layout->monitors), "DP-1");

    // In a logical layout a monitor takes its size divided by its scale, turned with it.
    auto logicalLayout = FakeState::desk();
    logicalLayout.properties["layout-mode"] = QVariant::fromValue(1u);
    logicalLayout.logical[1].transform = 1; // a quarter turn
    const auto scaled = read(logicalLayout, error);
    ASSERT_TRUE(scaled) << error.toStdString();
    EXPECT_EQ((std::pair{scaled->monitors[1].logicalWidth, scaled->monitors[1].logicalHeight}),
              (std::pair{600, 960}));
}

struct FaultCase {
    const char* name;
    std::function<void(FakeState&)> fault;
    const char* reason; // in the error; null when the answer is read without what was wrong
};

void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << fault.name;
}

class MutterDisplayConfigFaultTest : public MutterDisplayConfigTest,
                                     public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MutterDisplayConfigFaultTest, AFaultyAnswerIsRefusedWithTheReason) {
    auto state = FakeState::desk();
    GetParam().fault(state);
    QString error;
    const auto layout = read(state, error);
    if (GetParam().reason) {
        EXPECT_FALSE(layout);
        EXPECT_TRUE(error.contains(GetParam().reason)) << error.toStdString();
    } else {
        ASSERT_TRUE(layout) << error.toStdString();
        EXPECT_EQ(layout->monitors[0].width, 0) << "a flag that is no boolean counted";
        EXPECT_TRUE(layout->monitors[0].modeID.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MutterDisplayConfigFaultTest,
    ::testing::Values(
        FaultCase{"another_shape", [](FakeState& s) { s.wrongShape = true; }, "unknown shape"},
        FaultCase{"a_mode_of_no_size", [](FakeState& s) { s.monitors[0].modes[0].width = -2560; },
                  "impossible mode"},
        FaultCase{"a_mode_past_any_panel", [](FakeState& s) { s.monitors[0].modes[0].height = 1 << 20; },
                  "impossible mode"},
        FaultCase{
            "a_rate_that_is_no_number",
            [](FakeState& s) { s.monitors[0].modes[0].refresh = std::numeric_limits<double>::quiet_NaN(); },
            "impossible mode"},
        FaultCase{"a_scale_of_zero", [](FakeState& s) { s.logical[1].scale = 0; }, "scale 0"},
        FaultCase{"a_turn_that_does_not_exist", [](FakeState& s) { s.logical[0].transform = 9; },
                  "transform 9"},
        FaultCase{"a_logical_monitor_without_monitors", [](FakeState& s) { s.logical[0].monitors.clear(); },
                  "0 monitors"},
        FaultCase{"a_monitor_without_connector", [](FakeState& s) { s.monitors[1].spec.connector.clear(); },
                  "no connector"},
        FaultCase{"a_monitor_listed_twice", [](FakeState& s) { s.monitors[1].spec.connector = "DP-1"; },
                  "listed twice"},
        FaultCase{"more_monitors_than_a_desk_has",
                  [](FakeState& s) {
                      for (int i = 0; i < 64; ++i) {
                          auto extra = s.monitors[0];
                          extra.spec.connector = QString("Extra-%1").arg(i);
                          s.monitors.push_back(extra);
                      }
                  },
                  "more than 64 monitors"},
        FaultCase{"a_current_flag_that_is_text",
                  [](FakeState& s) { s.monitors[0].modes[0].properties["is-current"] = QString("true"); },
                  nullptr}),
    [](const auto& fault) { return std::string(fault.param.name); });

} // namespace
