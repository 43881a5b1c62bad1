#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivane {

// One advertised DNS-SD service, known by its name within the browsed type and domain; the
// stand-in for the platform's net service object. A service seen on several interfaces or
// protocols is still one object: its addresses are those of every instance.
class BrowsedService {
public:
    virtual ~BrowsedService() = default;

    virtual std::string name() const = 0;
    // The host name the resolution gave ("studio.local."), absent before one.
    virtual std::optional<std::string> hostName() const = 0;
    // Resolved socket addresses, each the bytes of a sockaddr_in or sockaddr_in6 (link-local IPv6
    // with the scope of the interface it was seen on).
    virtual std::vector<std::vector<uint8_t>> addresses() const = 0;
    // The last TXT record data the resolution or the monitoring brought, absent before any.
    virtual std::optional<std::vector<uint8_t>> txtRecordData() const = 0;

    // Resolution reports once: resolved, or not resolved when no instance answered in time. The
    // time counts from when the platform could start asking, not from the call.
    virtual void resolve(std::chrono::milliseconds timeout) = 0;
    // TXT changes are reported from now on, until stopMonitoring or stop.
    virtual void startMonitoring() = 0;
    virtual void stopMonitoring() = 0;
    // Ends resolution and monitoring; nothing more is reported for this service.
    virtual void stop() = 0;
};

// The stand-in for the platform's service browser. Everything it reports reaches the delegate on
// the main thread (a backend that cannot promise that leaves the hop to the delegate).
class ServiceBrowser {
public:
    using ServicePtr = std::shared_ptr<BrowsedService>;

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void didFindService(const ServicePtr& service, bool moreComing) = 0;
        // Sent when the service's last instance is gone: one interface or protocol going away
        // while others still advertise it is not a removal.
        virtual void didRemoveService(const ServicePtr& service, bool moreComing) = 0;
        virtual void didResolveAddress(const ServicePtr& service) = 0;
        virtual void didNotResolve(const ServicePtr& service) = 0;
        // The TXT data of a monitored service changed; also sent with the current data when an
        // instance resolved after the resolution (one the browser named later) brought a new
        // address or TXT data, so a listed receiver learns it.
        virtual void didUpdateTXTRecordData(const ServicePtr& service, const std::vector<uint8_t>& data) = 0;
    };

    virtual ~ServiceBrowser() = default;

    // The delegate must outlive the browser's reports: clear it (nullptr) or stop before it goes.
    virtual void setDelegate(Delegate* delegate) = 0;
    // Type and domain in DNS-SD form, a trailing "." allowed ("_kestrelgate._tcp.", "local.").
    virtual void searchForServices(const std::string& type, const std::string& domain) = 0;
    // Stops the search and every resolution and monitoring of its services.
    virtual void stop() = 0;

    // A new browser, made by the installed backend (a test installs its own there).
    static std::unique_ptr<ServiceBrowser> make();
};

// TXT record data (RFC 6763 section 6): a sequence of length-prefixed "key=value" strings.
namespace TXTRecord {

// Keys with their raw value bytes. A key without "=" has an empty value; an empty key is skipped;
// a repeated key keeps its first value; a length running past the end ends the parse.
std::map<std::string, std::vector<uint8_t>> dictionary(const std::vector<uint8_t>& data);
// Entries longer than 255 bytes are cut to fit.
std::vector<uint8_t> data(const std::vector<std::pair<std::string, std::string>>& entries);

} // namespace TXTRecord

} // namespace lumivane
