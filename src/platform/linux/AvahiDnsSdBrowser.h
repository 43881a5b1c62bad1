#pragma once
#include "platform/ServiceBrowser.h"

#include <map>

struct AvahiClient;
struct AvahiServiceBrowser;

namespace lumivane {

class AvahiQtPoll;

// DNS-SD browsing through the Avahi daemon, on the main thread's event loop. Avahi reports a
// service once per interface and protocol; this browser folds those instances into one service
// per name, found with its first instance and removed with its last, and resolves every instance
// so the addresses of all of them are known. Resolvers stay open while monitored, which is how
// TXT changes arrive.
class AvahiDnsSdBrowser final : public ServiceBrowser {
public:
    AvahiDnsSdBrowser();
    ~AvahiDnsSdBrowser() override;

    void setDelegate(Delegate* delegate) override { delegate_ = delegate; }
    void searchForServices(const std::string& type, const std::string& domain) override;
    void stop() override;

    class Service;

private:
    friend class Service;
    friend struct AvahiCallbacks;
    void clientStateChanged(AvahiClient* client, int state);
    void browseEvent(int interface, int protocol, int event, const char* name);
    void connect();
    void startBrowse();
    void dropServices();
    void instanceAppeared(int interface, int protocol, const std::string& name);
    void instanceVanished(int interface, int protocol, const std::string& name);

    std::unique_ptr<AvahiQtPoll> poll_;
    AvahiClient* client_ = nullptr;
    ::AvahiServiceBrowser* browse_ = nullptr;
    Delegate* delegate_ = nullptr;
    std::string type_;
    std::string domain_;
    bool searching_ = false;
    bool reportedUnavailable_ = false;
    std::map<std::string, std::shared_ptr<Service>> services_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace lumivane
