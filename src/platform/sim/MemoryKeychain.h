#pragma once
#include "platform/Keychain.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace lumivane {

// Items kept in memory, for tests. Counts every call so a test can tell whether the store was
// consulted at all.
class MemoryKeychain : public Keychain {
public:
    Status copy(const std::string& service, const std::string& account, SecretBytes& data) override;
    Status copyLabel(const std::string& service, const std::string& account, std::string& label) override;
    Status add(const std::string& service, const std::string& account, const std::string& label,
               std::span<const uint8_t> data) override;
    Status update(const std::string& service, const std::string& account, const std::string& label,
                  std::span<const uint8_t> data) override;
    Status remove(const std::string& service, const std::string& account) override;
    Status accounts(const std::string& service, std::vector<std::string>& out) override;

    int calls() const { return calls_.load(); }

protected:
    void count() { ++calls_; }

private:
    struct Item {
        std::string label;
        SecretBytes data;
    };
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Item> items_;
    std::atomic<int> calls_{0};
};

} // namespace lumivane
