// Records the connection-log lines (subsystem "com.kestrelgate.sender", category "connection")
// written while it lives, through an in-memory unified log.
#pragma once

#include "platform/sim/MemoryUnifiedLog.h"

#include <memory>
#include <string>
#include <vector>

namespace lumivane::linktest {

class LinkLogCapture {
public:
    LinkLogCapture() : previous_(UnifiedLog::sharedPointer()) { UnifiedLog::setShared(log_); }
    ~LinkLogCapture() { UnifiedLog::setShared(previous_); }
    LinkLogCapture(const LinkLogCapture&) = delete;
    LinkLogCapture& operator=(const LinkLogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& entry : log_->all())
            if (entry.subsystem == "com.kestrelgate.sender" && entry.category == "connection")
                out.push_back(entry.message);
        return out;
    }

private:
    std::shared_ptr<MemoryUnifiedLog> log_ = std::make_shared<MemoryUnifiedLog>();
    std::shared_ptr<UnifiedLog> previous_;
};

} // namespace lumivane::linktest
