#include "link/QELLinkLog.h"

#include <QLoggingCategory>

#include <mutex>
#include <string>

namespace lumivane::QELLinkLog {

namespace {
Q_LOGGING_CATEGORY(connectionCategory, "com.kestrelgate.sender.connection")

std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}

Sink& currentSink() {
    static Sink sink;
    return sink;
}

void writeToProcessLog(Level level, std::string_view message) {
    const std::string text(message);
    if (level == Level::error) {
        qCCritical(connectionCategory, "%s", text.c_str());
    } else {
        qCInfo(connectionCategory, "%s", text.c_str());
    }
}
} // namespace

void connection(Level level, std::string_view message) {
    Sink sink;
    {
        std::lock_guard lock(sinkLock());
        sink = currentSink();
    }
    if (sink) {
        sink(level, message);
    } else {
        writeToProcessLog(level, message);
    }
}

Sink setSink(Sink sink) {
    std::lock_guard lock(sinkLock());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace lumivane::QELLinkLog
