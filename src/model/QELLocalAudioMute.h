#pragma once
#include "platform/MainThread.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lumivane {

class OutputMuteControl;
class UserDefaults;

// Silences this computer's default output while the sound plays only on the receiver, follows
// the person to another output, unmutes only what it muted, and remembers the muted output so that
// the next launch unmutes it after a crash. Main thread only; the sound server answers later,
// on the main thread.
//
// Only an output with a hardware mute is muted: a software mute is applied before the output's
// monitor, which is where the relay records, so it would silence the receiver too.
//
// The record of a mute goes only once its unmute succeeded. An unmute the sound server was not
// there for (at launch, or when it went away) is tried again whenever it answers: at the next
// read of the default output, and every kServerRetryInterval meanwhile.
class QELLocalAudioMute {
public:
    static constexpr const char* kMutedOutputKey = "qel.mutedOutputDeviceUID";
    static constexpr std::chrono::milliseconds kServerRetryInterval{5000};

    struct Held {
        std::string name;
        bool didMute = false;
        bool operator==(const Held&) const = default;
    };

    // The sound server is reached through `control` only once muting is wanted or a record of
    // an earlier run's mute exists. The retries wait on `clock`.
    QELLocalAudioMute(std::shared_ptr<UserDefaults> defaults,
                      std::function<std::shared_ptr<OutputMuteControl>()> control,
                      Clock& clock = Clock::system());
    ~QELLocalAudioMute();

    void restoreAfterCrash();
    // At an end by a signal, on the signal's own thread while the main thread may be anywhere:
    // unmutes the output the record names and waits until the server has it (one connection
    // time-out at most). The record stays; the next launch finds the output on and lets it go.
    // `control` is asked for only when there is a record.
    static void unmuteRecordedOutput(UserDefaults& defaults,
                                     const std::function<std::shared_ptr<OutputMuteControl>()>& control);
    void setWanted(bool wanted) { wanted_ = wanted; }
    void holdDefaultOutput();
    void release();
    // release(), then waits until the server has the unmute (at quit).
    void releaseAndWait();

    const std::optional<Held>& held() const { return held_; }
    bool listening() const { return listening_; }
    // Whether an unmute waits for the sound server.
    bool awaitingServer() const { return !awaiting_.empty(); }

private:
    OutputMuteControl& control();
    void hold(const std::optional<std::string>& name, bool hardwareMute, bool muted);
    void unhold();
    void forget(const std::string& name);
    // Unmutes `name` if it is still muted, then forgets it; waits for the server when none answers.
    void undoMute(const std::string& name, bool leftByEarlierRun);
    // Unmutes `name` and forgets it once done.
    void unmute(const std::string& name, bool leftByEarlierRun);
    void awaitServer(const std::string& name, bool leftByEarlierRun);
    void retryAwaited();

    std::shared_ptr<UserDefaults> defaults_;
    std::function<std::shared_ptr<OutputMuteControl>()> makeControl_;
    std::shared_ptr<OutputMuteControl> control_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<Held> held_;
    bool wanted_ = false;
    bool listening_ = false;
    bool reading_ = false;
    bool readAgain_ = false;
    int epoch_ = 0;
    bool toldSoftwareOnly_ = false;
    // Unmutes sent and not yet answered: such an output reads muted, but not by the person.
    std::set<std::string> unmuting_;
    // Outputs whose unmute waits for the server, each with whether an earlier run muted it.
    std::map<std::string, bool> awaiting_;
    bool toldServerAway_ = false;
    MainTimer retry_;
};

} // namespace lumivane
