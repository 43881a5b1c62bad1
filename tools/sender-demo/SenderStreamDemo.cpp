#include "SenderStreamDemo.h"

#include "platform/PlatformBackends.h"
#include "platform/UnifiedLog.h"
#include "platform/sim/ToneAudioCapture.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivane::demo {

using Case = KGDisplaySenderStatusState::Case;

namespace {
// The numeric address of `host` and this computer's address on the route to it (what the session
// binds its connection to); absent when the name does not resolve or no route leads there.
std::optional<std::pair<std::string, std::string>> routeTo(const std::string& host, uint16_t port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return std::nullopt;
    std::optional<std::pair<std::string, std::string>> route;
    for (addrinfo* a = found; a && !route; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        char remoteText[INET6_ADDRSTRLEN] = {}, localText[INET6_ADDRSTRLEN] = {};
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
            getnameinfo(a->ai_addr, a->ai_addrlen, remoteText, sizeof remoteText, nullptr, 0,
                        NI_NUMERICHOST) == 0 &&
            getnameinfo(reinterpret_cast<sockaddr*>(&local), length, localText, sizeof localText, nullptr, 0,
                        NI_NUMERICHOST) == 0)
            route = std::make_pair(std::string(remoteText), std::string(localText));
        ::close(fd);
    }
    freeaddrinfo(found);
    return route;
}

Nanos seconds(double s) {
    return std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(s));
}
} // namespace

SenderStreamDemo::SenderStreamDemo(Options options, std::shared_ptr<QELPairingStore> store)
    : options_(std::move(options)) {
    session_ = makeDemoSession(std::move(store), options_.port);
    // Sound on, with the sound relay the service would enable through its add-on.
    session_->setAudioAddonAvailable(true);
    if (auto route = routeTo(options_.host, options_.port)) {
        session_->setReceiverIP(route->first);
        session_->setLocalInterfaceIP(route->second);
    } else {
        session_->setReceiverIP(options_.host);
    }
    session_->setCapturePreset(options_.preset);
    session_->setCodecPreference(options_.codecPreference);
    session_->setCaptureSource(options_.mirror ? KGDisplayCaptureSource::desktopMirror
                                               : KGDisplayCaptureSource::extendedDesktop);
    // Picture, sound, pointer and input as the product streams them: this computer's sound, or no
    // sound where it cannot be recorded, unless a tone was asked for: then the tone is this
    // process's sound.
    if (options_.tone) {
        auto backends = installedPlatformBackends().value();
        backends.audioCapture = [] { return std::make_shared<ToneAudioCapture>(); };
        installPlatformBackends(std::move(backends));
    }
    auto media = KGSessionMedia::install(*session_, options_.capture);
    capture_ = media.display;
}

SenderStreamDemo::~SenderStreamDemo() {
    animator_.stop();
}

void SenderStreamDemo::run(std::function<void(const Result&)> done) {
    done_ = std::move(done);
    // The session announces before it changes; its new state is read on the next turn.
    QObject::connect(session_.get(), &KGDisplaySenderSession::changed, this,
                     &SenderStreamDemo::sessionChanged, Qt::QueuedConnection);
    options_.say(dialLine(options_.host, options_.port));
    dialled_ = true;
    limitTimer_.startOnce(seconds(options_.startLimitSeconds),
                          [this] { personStops("no picture reached the receiver in time"); });
    if (!session_->qelHasDialAddresses()) {
        finish("no route to " + logSafeText(options_.host));
        return;
    }
    session_->connect();
}

void SenderStreamDemo::sessionChanged() {
    if (finished_) return;
    if (link_.follow(*session_, options_.typeCode, options_.say, result_))
        options_.say(profileLine(*result_.profile));
    if (!animating_ && options_.animate && !options_.mirror && session_->isStreaming()) {
        animating_ = true;
        const std::string x = capture_->holder().xDisplayName();
        if (!x.empty() && animator_.start(x))
            options_.say("drawing a moving picture on the virtual display " + x);
    }
    const Case status = session_->statusState().kind();
    if (status != lastStatus_) {
        lastStatus_ = status;
        options_.say("status: " + logSafeText(session_->statusText()));
        if (status == Case::captureActive && !result_.streamed) {
            result_.streamed = true;
            result_.codec = session_->activeCodecName().value_or("");
            result_.virtualDisplayID = capture_->holder().displayID();
            options_.say("streaming " + result_.codec + " from display " +
                         std::to_string(result_.virtualDisplayID));
            streamTimer_.startOnce(seconds(options_.streamSeconds), [this] { personStops(""); });
            limitTimer_.startOnce(seconds(options_.streamSeconds + options_.startLimitSeconds),
                                  [this] { personStops("the stream did not end in time"); });
        }
    }
    // The session ended by itself: its status says why.
    if (dialled_ && !stopping_ && !session_->connection()) {
        const bool receiverEnded =
            status == Case::receiverTerminatedSession || status == Case::receiverUsesOwnDesktop;
        finish(receiverEnded && result_.streamed ? "" : session_->statusText());
    }
}

void SenderStreamDemo::personStops(std::string error) {
    if (stopping_ || finished_) return;
    stopping_ = true;
    stopError_ = std::move(error);
    result_.sentFrames = capture_->sentFrames(*session_).value_or(0);
    animator_.stop();
    // The teardown leaves within its own bound; this one only guards a stop that never reports.
    stopLimit_.startOnce(std::chrono::seconds(5), [this] { finish(stopError_); });
    session_->stop(true, [this] { finish(stopError_); });
}

void SenderStreamDemo::finish(std::string error) {
    if (finished_) return;
    finished_ = true;
    animator_.stop();
    streamTimer_.stop();
    limitTimer_.stop();
    stopLimit_.stop();
    result_.security = session_->qelSecurity();
    result_.status = session_->statusState();
    if (error.empty() && !result_.streamed) error = "nothing was streamed";
    result_.error = std::move(error);
    if (done_) done_(result_);
}

} // namespace lumivane::demo
