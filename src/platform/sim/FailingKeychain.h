#pragma once
#include "platform/sim/MemoryKeychain.h"

#include <map>
#include <optional>

namespace lumivane {

// An in-memory keychain whose chosen operations fail with a chosen status, for the error paths.
// A new one fails every operation with errSecInteractionNotAllowed (a locked keychain).
class FailingKeychain final : public MemoryKeychain {
public:
    enum class Operation { Copy, Add, Update, Delete, DeleteByReference, List };

    explicit FailingKeychain(Status status = errSecInteractionNotAllowed);

    void failAll(Status status);
    void fail(Operation operation, Status status) { failures_[operation] = status; }
    void heal(Operation operation) { failures_.erase(operation); }
    void healAll() { failures_.clear(); }

    Status copy(const std::string& service, const std::string& account, SecretBytes& data) override;
    Status copyLabel(const std::string& service, const std::string& account, std::string& label) override;
    Status add(const std::string& service, const std::string& account, const std::string& label,
               std::span<const uint8_t> data) override;
    Status update(const std::string& service, const std::string& account, const std::string& label,
                  std::span<const uint8_t> data) override;
    Status remove(const std::string& service, const std::string& account) override;
    Status removeByReference(const std::string& service, const std::string& account) override;
    Status accounts(const std::string& service, std::vector<std::string>& out) override;

private:
    std::optional<Status> failure(Operation operation) const;

    std::map<Operation, Status> failures_;
};

} // namespace lumivane
