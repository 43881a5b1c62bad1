#include "model/QELLocalAudioMute.h"

#include "platform/OutputMuteControl.h"
#include "platform/UserDefaults.h"
#include "support/QELLog.h"

namespace lumivane {

QELLocalAudioMute::QELLocalAudioMute(std::shared_ptr<UserDefaults> defaults,
                                     std::function<std::shared_ptr<OutputMuteControl>()> control)
    : defaults_(std::move(defaults)), makeControl_(std::move(control)) {}

QELLocalAudioMute::~QELLocalAudioMute() {
    if (listening_ && control_) control_->watchDefault({});
}

OutputMuteControl& QELLocalAudioMute::control() {
    if (!control_) control_ = makeControl_();
    return *control_;
}

void QELLocalAudioMute::restoreAfterCrash() {
    const auto name = defaults_->string(kMutedOutputKey);
    if (!name) return;
    defaults_->remove(kMutedOutputKey);
    std::weak_ptr<bool> alive = alive_;
    control().output(*name, [this, alive, name = *name](std::optional<OutputMuteControl::Output> output) {
        if (alive.expired() || !output || !output->muted) return;
        control().setMuted(name, false, [name](std::optional<std::string> error) {
            if (error)
                QELLog::note("[qel] could not unmute output device " + name + ": " + *error);
            else
                QELLog::note("[qel] unmuted the Mac's speakers left muted by an earlier run");
        });
    });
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
    QELLog::note("[qel] muted the Mac's speakers while sound plays on the iMac");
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
    // The record goes only once the server has the unmute: were it lost on the way, the next
    // launch still unmutes.
    unmuting_.insert(was.name);
    std::weak_ptr<bool> alive = alive_;
    control().setMuted(was.name, false, [this, alive, name = was.name](std::optional<std::string> error) {
        if (alive.expired()) return;
        unmuting_.erase(name);
        if (error) {
            QELLog::note("[qel] could not unmute output device " + name + ": " + *error);
            return;
        }
        QELLog::note("[qel] the Mac's speakers are back on");
        forget(name);
    });
}

void QELLocalAudioMute::forget(const std::string& name) {
    if (held_ && held_->name == name && held_->didMute) return; // muted again meanwhile
    if (defaults_->string(kMutedOutputKey) == name) defaults_->remove(kMutedOutputKey);
}

} // namespace lumivane
