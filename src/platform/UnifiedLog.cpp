#include "platform/UnifiedLog.h"

#include "platform/linux/SyslogUnifiedLog.h"

#include <mutex>

namespace lumivane {

namespace {
std::mutex sharedMutex;
std::shared_ptr<UnifiedLog>& sharedSlot() {
    static std::shared_ptr<UnifiedLog> slot;
    return slot;
}
} // namespace

std::shared_ptr<UnifiedLog> UnifiedLog::sharedPointer() {
    std::lock_guard lock(sharedMutex);
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<SyslogUnifiedLog>();
    return slot;
}

UnifiedLog& UnifiedLog::shared() {
    // The pointer stays referenced by the slot until replaced; replacing happens in tests and at
    // start-up only, before other threads log.
    return *sharedPointer();
}

void UnifiedLog::setShared(std::shared_ptr<UnifiedLog> log) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(log);
}

std::string logSafeText(std::string_view text) {
    static constexpr std::string_view kReturnSymbol = "\xE2\x8F\x8E"; // U+23CE
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += kReturnSymbol;
        } else if (c == '\n') {
            out += kReturnSymbol;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace lumivane
