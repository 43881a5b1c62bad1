#pragma once
#include "platform/UnifiedLog.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace lumivane::testkit {

// The app layer's log lines ("[qel] ..."), kept in memory; installed for the object's life.
class QelLines final : public UnifiedLog {
public:
    void write(std::string_view, std::string_view category, std::string_view message, Clock::time_point,
               LogLevel) override {
        std::lock_guard lock(mutex_);
        if (category == "qel") lines_.emplace_back(message);
    }
    void writePlain(std::string_view, Clock::time_point) override {}
    std::optional<std::vector<UnifiedLogEntry>> entries(Clock::time_point, std::string*) const override {
        return std::vector<UnifiedLogEntry>{};
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> matching(const std::string& text) const {
        std::vector<std::string> out;
        for (const auto& line : lines())
            if (line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }
    size_t count(const std::string& text) const { return matching(text).size(); }
    std::string dump() const {
        std::string out;
        for (const auto& line : lines())
            out += line + "\n";
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Installs a QelLines as the process's unified log.
struct CapturedLog {
    std::shared_ptr<QelLines> log = std::make_shared<QelLines>();
    CapturedLog() { UnifiedLog::setShared(log); }
    ~CapturedLog() { UnifiedLog::setShared(nullptr); }
};

// The program's own log file under the current HOME, from byte `from` on (a size it had before).
inline std::string programLog(size_t from = 0) {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (!state) return {};
    std::ifstream in(std::filesystem::path(state) / "Lumivane/Logs/sender.log");
    in.seekg(std::streamoff(from));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How many times `what` is in `text` (a line the program logs, in its log).
inline size_t occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

inline QStringList qtArguments(const std::vector<std::string>& arguments) {
    QStringList out;
    for (const auto& argument : arguments)
        out << QString::fromStdString(argument);
    return out;
}

} // namespace lumivane::testkit
