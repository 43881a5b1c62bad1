#pragma once
#include "platform/SerialQueue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace lumivane {

// The input debug log's file and its one serial writer thread (the log's own share; callers go
// through KGInputDebugLog). Every file operation runs on the thread, every file error is
// swallowed, and a line that cannot be written is lost alone.
class KGAsyncInputDebugLogWriter {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    explicit KGAsyncInputDebugLogWriter(WallClock now);
    KGAsyncInputDebugLogWriter(const KGAsyncInputDebugLogWriter&) = delete;
    KGAsyncInputDebugLogWriter& operator=(const KGAsyncInputDebugLogWriter&) = delete;

    // Returns at once; the line is written on the thread, after every line enqueued before it.
    void enqueue(std::string text);
    // The old-format check on the thread, with its note when it removed a file.
    void removeOldFormat();
    void waitUntilWritten();

private:
    void write(const std::string& text);
    bool removeOldFormatOnce();
    static std::string firstLine(const std::filesystem::path& file);

    WallClock now_;
    bool checkedOldFormat_ = false; // the thread's alone
    SerialQueue writeQueue_{"qv.kgdisplaysender.input-debug-log"};
};

} // namespace lumivane
