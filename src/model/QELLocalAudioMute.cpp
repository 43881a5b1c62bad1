#include "model/QELLocalAudioMute.h"

#include "platform/OutputMuteControl.h"
#include "platform/UserDefaults.h"
#include "support/QELLog.h"

namespace lumivane {

QELLocalAudioMute::QELLocalAudioMute(std::shared_ptr<UserDefaults> defaults,
                                     std::function<std::shared_ptr<OutputMuteControl>()> control,
                                     Clock& clock)
    : defaults_(std::move(defaults)), makeControl_(std::move(control)), retry_(clock) {}

QELLocalAudioMute::~QELLocalAudioMute() {
    if (listening_ && control_) control_->watchDefault({});
}

OutputMuteControl& QELLocalAudioMute::control() {
    if (!control_) control_ = makeControl_();
    return *control_;
}

void QELLocalAudioMute::restoreAfterCrash() {
    // The record stays until the unmute is done: with the sound server away it waits for it.
    if (const auto name = defaults_->string(kMutedOutputKey)) undoMute(*name, true);
}

void QELLocalAudioMute::unmuteRecordedOutput(
    UserDefaults& defaults, const std::function<std::shared_ptr<OutputMuteControl>()>& control) {
    const auto name = defaults.string(kMutedOutputKey);
    if (!name) return;
    const auto made = control();
    // On the control's queue after this run's own requests: a mute sent before is undone.
    made->setMuted(*name, false, [](const std::optional<std::string>&) {});
    made->flush();
}

void QELLocalAudioMute::undoMute(const std::string& name, bool leftByEarlierRun) {
    // Muted again by this run meanwhile: that mute owns the record now.
    auto mutedAgain = [this, name] { return held_ && held_->name == name && held_->didMute; };
    if (mutedAgain()) return;
    std::weak_ptr<bool> alive = alive_;
    auto leftAlone = [this, name] {
        QELLog::note("[qel] the output muted before is gone or on again; nothing to unmute");
        forget(name);
    };
    // No answer about the output: gone, or no server to ask.
    auto notFound = [this, alive, name, leftByEarlierRun, leftAlone](bool serverAnswers) {
        if (alive.expired()) return;
        if (!serverAnswers) return awaitServer(name, leftByEarlierRun);
        leftAlone();
    };
    control().output(name, [this, alive, name, leftByEarlierRun, mutedAgain, notFound,
                            leftAlone](std::optional<OutputMuteControl::Output> output) {
        if (alive.expired() || mutedAgain()) return;
        if (!output) return control().serverAnswers(notFound);
        if (!output->muted) return leftAlone(); // unmuted since, by the person
        unmute(name, leftByEarlierRun);
    });
}

void QELLocalAudioMute::awaitServer(const std::string& name, bool leftByEarlierRun) {
    awaiting_[name] = leftByEarlierRun;
    if (!toldServerAway_)
        QELLog::note(
            "[qel] the sound server does not answer; this computer's speakers are unmuted once it does");
    toldServerAway_ = true;
    retry_.startOnce(kServerRetryInterval, [this] { retryAwaited(); });
}

void QELLocalAudioMute::retryAwaited() {
    retry_.stop();
    for (const auto& [name, leftByEarlierRun] : std::exchange(awaiting_, {}))
        undoMute(name, leftByEarlierRun);
}

void QELLocalAudioMute::holdDefaultOutput() {
    // One read at a time: refreshes that come meanwhile are answered by one more read after it.
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    readAgain_ = false;
    const int epoch = epoch_;
    std::weak_ptr<bool> alive = alive_;
    control().defaultOutput([this, alive, epoch](std::optional<OutputMuteControl::Output> output) {
        if (alive.expired()) return;
        reading_ = false;
        if (output && !awaiting_.empty()) retryAwaited(); // the server is back
        if (epoch == epoch_ && wanted_) {
            if (output) hold(output->name, output->hardwareMute, output->muted);
        }
        if (readAgain_ && wanted_) holdDefaultOutput();
    });
}

void QELLocalAudioMute::hold(const std::optional<std::string>& name, bool hardwareMute, bool muted) {
    // Without a name there would be no record to undo a mute after a crash.
    if (!name || name->empty()) return;
    if (held_ && held_->name == *name) return;
    unhold();
    if (!listening_) {
        std::weak_ptr<bool> alive = alive_;
        control().watchDefault([this, alive] {
            if (!alive.expired() && wanted_) holdDefaultOutput();
        });
        listening_ = true;
    }
    if (!hardwareMute) {
        if (!toldSoftwareOnly_)
            QELLog::note("[qel] not muting this computer's speakers: muting would silence the relay");
        toldSoftwareOnly_ = true;
        held_ = Held{*name, false};
        return;
    }
    if (muted && !unmuting_.count(*name)) {
        held_ = Held{*name, false}; // the person's own mute stays theirs
        return;
    }
    defaults_->setString(kMutedOutputKey, *name);
    held_ = Held{*name, true};
    control().setMuted(*name, true, [name = *name](std::optional<std::string> error) {
        if (error) QELLog::note("[qel] could not mute output device " + name + ": " + *error);
    });
    QELLog::note("[qel] muted this computer's speakers while sound plays on the iMac");
}

void QELLocalAudioMute::release() {
    ++epoch_; // a default read under way no longer holds anything
    if (listening_) {
        control().watchDefault({});
        listening_ = false;
    }
    unhold();
}

void QELLocalAudioMute::releaseAndWait() {
    release();
    if (control_) control_->flush();
}

void QELLocalAudioMute::unhold() {
    if (!held_) return;
    const Held was = *held_;
    held_.reset();
    if (!was.didMute) {
        forget(was.name);
        return;
    }
    unmute(was.name, false);
}

void QELLocalAudioMute::unmute(const std::string& name, bool leftByEarlierRun) {
    // The record goes only once the server has the unmute: were it lost on the way, the next
    // launch still unmutes.
    unmuting_.insert(name);
    std::weak_ptr<bool> alive = alive_;
    control().setMuted(name, false, [this, alive, name, leftByEarlierRun](std::optional<std::string> error) {
        if (alive.expired()) return;
        unmuting_.erase(name);
        if (error && *error == OutputMuteControl::kNoServer) return awaitServer(name, leftByEarlierRun);
        if (error) {
            QELLog::note("[qel] could not unmute output device " + name + ": " + *error);
            return;
        }
        toldServerAway_ = false;
        QELLog::note(leftByEarlierRun ? "[qel] unmuted this computer's speakers left muted by an earlier run"
                                      : "[qel] this computer's speakers are back on");
        forget(name);
    });
}

void QELLocalAudioMute::forget(const std::string& name) {
    if (held_ && held_->name == name && held_->didMute) return; // muted again meanwhile
    if (defaults_->string(kMutedOutputKey) == name) defaults_->remove(kMutedOutputKey);
}

} // namespace lumivane
