// Records the link's connection-log lines for as long as it lives.
#pragma once

#include "link/QELLinkLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace lumivane::linktest {

class LinkLogCapture {
public:
    struct Line {
        QELLinkLog::Level level;
        std::string text;
        bool operator==(const Line&) const = default;
    };

    LinkLogCapture() {
        previous_ = QELLinkLog::setSink([this](QELLinkLog::Level level, std::string_view text) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(text)});
        });
    }
    ~LinkLogCapture() { QELLinkLog::setSink(previous_); }
    LinkLogCapture(const LinkLogCapture&) = delete;
    LinkLogCapture& operator=(const LinkLogCapture&) = delete;

    std::vector<Line> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<Line> lines_;
    QELLinkLog::Sink previous_;
};

} // namespace lumivane::linktest
