#pragma once
#include "platform/ServiceBrowser.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace lumivane {

// A service browser whose backend runs on a thread of its own, with an event loop of its own: a
// backend that waits for another process's answers (Avahi's client asks its daemon with blocking
// D-Bus calls, up to D-Bus's 25 s each) holds that thread, never the main thread. The backend is
// made, used and destroyed there. Its reports reach the delegate on the main thread, each through
// a service that carries what the backend knew of it at the report; what is asked of a service
// goes to the backend's own in order. Reports of a search that was stopped or replaced meanwhile,
// or of a service that was stopped, are dropped. Main thread only.
class ThreadedServiceBrowser final : public ServiceBrowser {
public:
    using Make = std::function<std::unique_ptr<ServiceBrowser>()>;
    // How long going away waits for the backend to end on its thread; a backend still held by a
    // process that does not answer is left to end by itself.
    static constexpr std::chrono::milliseconds kEndWait{1000};

    ThreadedServiceBrowser(const std::string& threadName, Make make);
    ~ThreadedServiceBrowser() override;
    ThreadedServiceBrowser(const ThreadedServiceBrowser&) = delete;
    ThreadedServiceBrowser& operator=(const ThreadedServiceBrowser&) = delete;

    void setDelegate(Delegate* delegate) override;
    void searchForServices(const std::string& type, const std::string& domain) override;
    void stop() override;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace lumivane
