#pragma once
// The screen as GNOME's screen cast gives it: each stream's start first asks the compositor for a
// session, without waiting, and reads the screen only once it answers; a question left unanswered
// past the start's bound ends the stream as GNOME's cast ends it then, naming the silent compositor.
// The screen itself is read by the capture installed before (the X capture of the test's display).
#include "platform/CaptureRefusal.h"
#include "platform/DBusAnswer.h"
#include "platform/ScreenCapture.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <memory>
#include <mutex>
#include <string>

namespace lumivane::testkit {

class CastAskingCapture final : public ScreenCapture {
public:
    // Asks the compositor on the bus at `address`; installs itself until it goes.
    explicit CastAskingCapture(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, "cast-asker")) {}
    ~CastAskingCapture() override { QDBusConnection::disconnectFromBus("cast-asker"); }

    static std::shared_ptr<CastAskingCapture> install(const QString& address) {
        auto capture = std::make_shared<CastAskingCapture>(address);
        capture->screen_ = ScreenCapture::current();
        capture->previous_ = ScreenCapture::setCurrent(capture);
        return capture;
    }
    void uninstall() { ScreenCapture::setCurrent(previous_); }

    std::unique_ptr<ScreenCaptureStream> makeStream(const ScreenCaptureConfiguration& configuration,
                                                    ScreenCaptureOutput output) override {
        return std::make_unique<Stream>(bus_, screen_, configuration, std::move(output));
    }

private:
    // GNOME's own bound on each question of a cast's start.
    static constexpr int kAnswerMilliseconds = 3000;

    class Stream final : public ScreenCaptureStream {
    public:
        Stream(QDBusConnection bus, std::shared_ptr<ScreenCapture> screen,
               const ScreenCaptureConfiguration& configuration, ScreenCaptureOutput output)
            : bus_(std::move(bus)), screen_(std::move(screen)), state_(std::make_shared<State>()) {
            state_->configuration = configuration;
            state_->output = std::move(output);
        }
        ~Stream() override { stop(); }

        bool start(std::string&) override {
            auto question = QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop",
                                                           "/org/gnome/Mutter/RemoteDesktop",
                                                           "org.gnome.Mutter.RemoteDesktop", "CreateSession");
            // The stream may be stopped and gone, on any thread, before the answer: the state decides.
            whenDBusAnswersWithin(
                bus_, question, kAnswerMilliseconds, QCoreApplication::instance(),
                [state = state_, screen = screen_](const QDBusMessage& reply, DBusReply what) {
                    settle(state, *screen, reply, what);
                });
            return true;
        }
        void stop() override {
            std::unique_ptr<ScreenCaptureStream> reading;
            {
                std::lock_guard lock(state_->mutex);
                state_->stopped = true;
                reading = std::move(state_->reading);
            }
            if (reading) reading->stop();
        }
        Counters counters() const override {
            std::lock_guard lock(state_->mutex);
            return state_->reading ? state_->reading->counters() : Counters{};
        }
        const ScreenCaptureConfiguration& configuration() const override { return state_->configuration; }

    private:
        struct State {
            mutable std::mutex mutex;
            bool stopped = false;
            ScreenCaptureConfiguration configuration;
            ScreenCaptureOutput output;
            std::unique_ptr<ScreenCaptureStream> reading;
        };

        static void settle(const std::shared_ptr<State>& state, ScreenCapture& screen,
                           const QDBusMessage& reply, DBusReply what) {
            std::lock_guard lock(state->mutex);
            if (state->stopped) return;
            std::string why;
            if (what == DBusReply::unanswered) {
                why = std::string(kCaptureCompositorSilent) +
                      " CreateSession: " + reply.errorMessage().toStdString();
            } else {
                auto reading = screen.makeStream(state->configuration, state->output);
                if (reading && reading->start(why)) {
                    state->reading = std::move(reading);
                    return;
                }
            }
            state->stopped = true;
            if (!state->output.onStopWithError) return;
            if (state->output.queue)
                state->output.queue->async([stopped = state->output.onStopWithError, why] { stopped(why); });
            else
                state->output.onStopWithError(why);
        }

        QDBusConnection bus_;
        std::shared_ptr<ScreenCapture> screen_;
        std::shared_ptr<State> state_;
    };

    QDBusConnection bus_;
    std::shared_ptr<ScreenCapture> screen_;
    std::shared_ptr<ScreenCapture> previous_;
};

} // namespace lumivane::testkit
