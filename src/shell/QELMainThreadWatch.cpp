#include "shell/QELMainThreadWatch.h"

#include "platform/Clock.h"
#include "platform/LoopInbox.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "support/QELLog.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <future>
#include <mutex>

namespace lumivane {

namespace {

using Subject = QELStallTracker::Subject;

// An open menu or dialog runs a nested loop; the run-loop probe waits for the outermost one.
constexpr int kOutermostLoopLevel = 1;
constexpr int kNestedRecheckMilliseconds = 50;

struct Probe {
    std::optional<double> postedAt;
    QELStallTracker tracker;
};

} // namespace

// Lives on the watch thread: the ticks and both probes are touched only there.
class QELMainThreadWatch::Worker final : public LoopInbox {
public:
    Worker(Clock& clock, QELStallTimings timings) : clock_(clock), timings_(timings) {}

    // What the main-thread calls hold: a worker being destroyed is cleared first.
    struct Guard {
        std::mutex mutex;
        Worker* worker = nullptr;
    };
    std::shared_ptr<Guard> guard = std::make_shared<Guard>();

    void startTicking() {
        if (timer_) return;
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::CoarseTimer);
        connect(timer_, &QTimer::timeout, this, [this] { check(); });
        timer_->start(static_cast<int>(timings_.tickSeconds * 1000));
    }

    void stopTicking() {
        if (!timer_) return;
        delete timer_;
        timer_ = nullptr;
        mainQueue_ = {};
        defaultMode_ = {};
    }

    void answered(Subject subject, double at) {
        Probe& probe = subject == Subject::mainQueue ? mainQueue_ : defaultMode_;
        if (!probe.postedAt) return; // stopped meanwhile
        const double postedAt = *probe.postedAt;
        probe.postedAt.reset();
        if (!probe.tracker.reportedAt) return;
        probe.tracker.reportedAt.reset();
        QELLog::note(QELStallTracker::line({QELStallTracker::Kind::ended, at - postedAt}, subject));
    }

private:
    void check() {
        const double now = clock_.uptimeSeconds();
        judge(mainQueue_, Subject::mainQueue, now);
        // The run loop cannot answer while the main thread is stuck: one report is enough.
        if (!mainQueue_.tracker.reportedAt) judge(defaultMode_, Subject::defaultMode, now);
        if (!mainQueue_.postedAt) {
            mainQueue_.postedAt = now;
            probe(Subject::mainQueue);
        }
        if (!defaultMode_.postedAt) {
            defaultMode_.postedAt = now;
            probe(Subject::defaultMode);
        }
    }

    void judge(Probe& probe, Subject subject, double now) {
        if (auto report = probe.tracker.check(now, probe.postedAt, timings_))
            QELLog::note(QELStallTracker::line(*report, subject));
    }

    void probe(Subject subject) {
        std::weak_ptr<Guard> weak = guard;
        Clock* clock = &clock_;
        auto answer = [weak, clock, subject] {
            auto held = weak.lock();
            if (!held) return;
            std::lock_guard lock(held->mutex);
            // The clock is only known to live while the watch does.
            if (!held->worker) return;
            const double at = clock->uptimeSeconds();
            held->worker->post([worker = held->worker, subject, at] { worker->answered(subject, at); });
        };
        if (subject == Subject::mainQueue)
            runOnMain(answer);
        else
            runOnMain([answer] { answerAtOutermostLoop(answer); });
    }

    // Stays pending while a nested loop (a menu's or a dialog's exec) runs.
    static void answerAtOutermostLoop(std::function<void()> answer) {
        if (QThread::currentThread()->loopLevel() <= kOutermostLoopLevel) {
            answer();
            return;
        }
        QTimer::singleShot(kNestedRecheckMilliseconds, QCoreApplication::instance(),
                           [answer] { answerAtOutermostLoop(answer); });
    }

    Clock& clock_;
    QELStallTimings timings_;
    QTimer* timer_ = nullptr;
    Probe mainQueue_;
    Probe defaultMode_;
};

QELMainThreadWatch& QELMainThreadWatch::shared() {
    static auto* watch = [] {
        auto* made = new QELMainThreadWatch(Clock::system());
        // The watch thread ends with the application rather than after it.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [made] { made->stop(); });
        return made;
    }();
    return *watch;
}

QELMainThreadWatch::QELMainThreadWatch(Clock& clock, QELStallTimings timings)
    : thread_(std::make_unique<QThread>()), worker_(new Worker(clock, timings)) {
    thread_->setObjectName("qel.main-thread-watch");
    worker_->guard->worker = worker_;
    worker_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start(QThread::LowPriority);
}

QELMainThreadWatch::~QELMainThreadWatch() {
    {
        std::lock_guard lock(worker_->guard->mutex);
        worker_->guard->worker = nullptr;
    }
    std::promise<void> stopped;
    worker_->post([worker = worker_, &stopped] {
        worker->stopTicking();
        stopped.set_value();
    });
    stopped.get_future().wait();
    thread_->quit();
    thread_->wait();
    // deleteLater ran with the thread's last events; a worker left over is deleted here.
}

void QELMainThreadWatch::start(const UserDefaults& defaults) {
    if (defaults.boolValue(kDefaultsKey) == false) {
        if (!saidOff_) QELLog::note("[qel] main thread watch is off (qel.mainThreadWatch)");
        saidOff_ = true;
        return;
    }
    worker_->post([worker = worker_] { worker->startTicking(); });
}

void QELMainThreadWatch::stop() {
    worker_->post([worker = worker_] { worker->stopTicking(); });
}

} // namespace lumivane
