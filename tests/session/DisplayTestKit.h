#pragma once
// What the display tests share: in-memory displays on a fake clock, in-memory defaults and a log
// that keeps its lines.
#include "link/KGMonitorRecords.h"
#include "platform/UserDefaultsStores.h"
#include "platform/sim/FakeClock.h"
#include "platform/sim/MemoryDisplaySystem.h"
#include "platform/sim/MemoryUnifiedLog.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivane::testkit {

struct DisplayWorld : ::testing::Test {
    FakeClock clock;
    std::shared_ptr<MemoryDisplaySystem> displays = std::make_shared<MemoryDisplaySystem>(clock);
    MemoryUserDefaults defaults;
    std::shared_ptr<MemoryUnifiedLog> log = std::make_shared<MemoryUnifiedLog>();

    DisplayWorld() { UnifiedLog::setShared(log); }
    ~DisplayWorld() override { UnifiedLog::setShared(nullptr); }

    std::vector<std::string> lines(const std::string& containing = {}) const {
        std::vector<std::string> found;
        for (const auto& e : log->all())
            if (e.message.find(containing) != std::string::npos) found.push_back(e.message);
        return found;
    }
    // Delivers what display notices posted to the main thread.
    static void deliverPosted() { QCoreApplication::sendPostedEvents(); }
};

inline QCoro::Task<> storeResult(QCoro::Task<bool> task, std::optional<bool>& out) {
    out = co_await std::move(task);
}

// Runs a display task to its end on the fake clock: posted work is delivered and the clock moves
// in 50 ms steps while the task waits (a minute of fake time at most; absent if it never ends).
inline std::optional<bool> finishOnFakeClock(QCoro::Task<bool> task, FakeClock& clock) {
    std::optional<bool> result;
    auto running = storeResult(std::move(task), result);
    for (int step = 0; !result && step < 1200; ++step) {
        QCoreApplication::sendPostedEvents();
        if (!result) clock.advance(std::chrono::milliseconds(50));
    }
    return result;
}

inline KGMonitorDisplayProfile displayProfile(int64_t panelW, int64_t panelH, int64_t modeW, int64_t modeH,
                                              bool hiDPI, double rate = 60, std::string name = "Desk iMac") {
    KGMonitorDisplayProfile p;
    p.receiverName = std::move(name);
    p.panelWidth = panelW;
    p.panelHeight = panelH;
    p.modeWidth = modeW;
    p.modeHeight = modeH;
    p.hiDPI = hiDPI;
    p.refreshRate = rate;
    return p;
}

} // namespace lumivane::testkit

#include "session/KGDisplayArrangement.h"

namespace lumivane::testkit {

// The session as the display pieces see it, with its values set by the test.
struct FakeDisplaySession : KGDisplaySessionHost {
    KGDisplayCaptureSource source = KGDisplayCaptureSource::extendedDesktop;
    DisplayID display = 0;
    bool profile = true;
    bool verbose = false;
    std::optional<SavedExtendedDisplayArrangement> saved;
    std::string stateText;
    int stateRefreshes = 0;
    int pathChecks = 0;

    KGDisplayCaptureSource captureSource() const override { return source; }
    DisplayID virtualDisplayID() const override { return display; }
    bool hasActiveProfile() const override { return profile; }
    std::optional<SavedExtendedDisplayArrangement> savedExtendedArrangement() override { return saved; }
    std::string describeDisplayState(DisplayID id) override { return "state of " + std::to_string(id); }
    void setDisplayStateText(const std::string& text) override {
        stateText = text;
        ++stateRefreshes;
    }
    bool verboseDisplayLogging() const override { return verbose; }
    void reconsiderExtendedCapturePath() override { ++pathChecks; }
};

} // namespace lumivane::testkit
