#pragma once
// What the display tests share: in-memory displays on a fake clock, in-memory defaults and a log
// that keeps its lines.
#include "link/KGMonitorRecords.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/sim/MemoryDisplaySystem.h"
#include "platform/sim/MemoryUnifiedLog.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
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
