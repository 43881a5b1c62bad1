#pragma once
#include "platform/ServiceBrowser.h"

#include <map>

namespace lumivane {

// A service that a test fills: its host, addresses and TXT data, and what was asked of it.
class ScriptedService final : public BrowsedService {
public:
    explicit ScriptedService(std::string name) : name_(std::move(name)) {}

    std::string name() const override { return name_; }
    std::optional<std::string> hostName() const override { return hostName_; }
    std::vector<std::vector<uint8_t>> addresses() const override { return addresses_; }
    std::optional<std::vector<uint8_t>> txtRecordData() const override { return txt_; }
    void resolve(std::chrono::milliseconds timeout) override {
        ++resolveCalls;
        resolveTimeout = timeout;
    }
    void startMonitoring() override { monitoring = true; }
    void stopMonitoring() override { monitoring = false; }
    void stop() override {
        stopped = true;
        monitoring = false;
    }

    void setHostName(std::optional<std::string> host) { hostName_ = std::move(host); }
    // Numeric literals ("169.254.4.7", "fe80::1%bridge0"); raw blocks as they are.
    void setAddresses(const std::vector<std::string>& literals);
    void setAddressBlocks(std::vector<std::vector<uint8_t>> blocks) { addresses_ = std::move(blocks); }
    void setTXTData(std::optional<std::vector<uint8_t>> data) { txt_ = std::move(data); }
    void setTXT(const std::vector<std::pair<std::string, std::string>>& entries);

    int resolveCalls = 0;
    std::chrono::milliseconds resolveTimeout{0};
    bool monitoring = false;
    bool stopped = false;

private:
    std::string name_;
    std::optional<std::string> hostName_;
    std::vector<std::vector<uint8_t>> addresses_;
    std::optional<std::vector<uint8_t>> txt_;
};

// A browser whose services come and go when the test says; every report goes synchronously to
// the delegate on the calling thread.
class ScriptedServiceBrowser final : public ServiceBrowser {
public:
    void setDelegate(Delegate* delegate) override { delegate_ = delegate; }
    void searchForServices(const std::string& type, const std::string& domain) override;
    void stop() override { searching_ = false; }

    bool searching() const { return searching_; }
    int searches() const { return searches_; }
    const std::string& type() const { return type_; }
    const std::string& domain() const { return domain_; }

    std::shared_ptr<ScriptedService> find(const std::string& name, bool moreComing = false);
    void remove(const std::shared_ptr<ScriptedService>& service, bool moreComing = false);
    void resolve(const std::shared_ptr<ScriptedService>& service);
    void failResolve(const std::shared_ptr<ScriptedService>& service);
    // Sets the data and reports it, as a monitored service would.
    void updateTXT(const std::shared_ptr<ScriptedService>& service, const std::vector<uint8_t>& data);

private:
    Delegate* delegate_ = nullptr;
    bool searching_ = false;
    int searches_ = 0;
    std::string type_;
    std::string domain_;
};

} // namespace lumivane
