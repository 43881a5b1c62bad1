#pragma once
#include "testing/TempHome.h"
#include "testing/TiedProcess.h"

#include <QByteArray>
#include <QStringList>

#include <string>
#include <vector>

namespace lumivane::testkit {

// A sound server of the test's own (PulseAudio with silent outputs); this process's sound clients
// reach it while the object lives. It can be killed and started again at the same place.
class PrivateSoundServer {
public:
    struct Options {
        // Silent outputs, the first the default; none: the server has nothing to record from.
        std::vector<std::string> sinks{"speakers", "headphones"};
        // Served only over TCP on loopback without anonymous access: every client is refused.
        bool refusesClients = false;
    };

    PrivateSoundServer() : PrivateSoundServer(Options{}) {}
    explicit PrivateSoundServer(Options options) : options_(std::move(options)) {}
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    static bool installed();
    // Starts it and waits until it answers; false with `reason` when it does not.
    bool start(std::string& reason);
    // Ends it at once, as a crash would.
    void kill();
    // This process's sound clients look for the server here, whether it runs yet or not.
    void pointClientsHere();
    bool pactl(const QStringList& arguments);
    // Plays a 440 Hz tone into the sink for `seconds`.
    void playTone(const std::string& sink, int seconds);

private:
    bool answers();
    std::string address() const;

    Options options_;
    TempDir dir_;
    TiedProcess server_;
    TiedProcess player_;
    bool pointed_ = false;
    QByteArray previous_;
};

} // namespace lumivane::testkit
