#include "support/QELLogExport.h"

#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/UnifiedLog.h"
#include "support/LogTimestamp.h"
#include "support/QELLog.h"
#include "support/QELLogFile.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <sys/utsname.h>
#include <unordered_set>

namespace lumivane::QELLogExport {

namespace {
bool isOwnEntry(const UnifiedLogEntry& entry) {
    if (entry.subsystem.starts_with("com.kestrelgate") || entry.subsystem.starts_with("com.vellacor"))
        return true;
    return entry.subsystem.empty() && entry.sender == "Foundation";
}

template <class T> std::vector<T> lastAtMost(std::vector<T> items, size_t count) {
    if (items.size() > count) items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(count));
    return items;
}

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

std::string trimmedValue(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    auto bytes = readWholeFile(path, 4096, nullptr);
    if (!bytes) return std::nullopt;
    std::string value = trimmedValue(std::string(bytes->begin(), bytes->end()));
    if (value.empty()) return std::nullopt;
    return value;
}

// A dotted name maps to /proc/sys only when it cannot leave that folder.
std::optional<std::filesystem::path> procSysPath(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string_view::npos)
        return std::nullopt;
    std::string relative;
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-' || c == '.';
        if (!allowed) return std::nullopt;
        relative += c == '.' ? '/' : c;
    }
    return std::filesystem::path("/proc/sys") / relative;
}

SerialQueue& reportQueue() {
    // Lives for the whole process: a report may still be written while the program quits.
    static SerialQueue* queue = new SerialQueue("com.vellacor.lumivane.report");
    return *queue;
}
} // namespace

std::vector<DatedMessage> droppingRepeats(const std::vector<DatedMessage>& entries) {
    std::set<std::pair<TimePoint::rep, std::string>> seen;
    std::vector<DatedMessage> out;
    for (const auto& entry : entries)
        if (seen.emplace(entry.date.time_since_epoch().count(), entry.message).second) out.push_back(entry);
    return out;
}

std::vector<std::string> recentLines(int minutes, UnifiedLog& log, TimePoint now) {
    std::string error;
    const auto entries = log.entries(now - std::chrono::minutes(minutes), &error);
    if (!entries) return {"(could not read the log: " + error + ")"};
    std::vector<DatedMessage> mine;
    for (const auto& entry : *entries)
        if (isOwnEntry(entry)) mine.push_back({entry.date, entry.message});
    std::vector<std::string> lines;
    for (const auto& entry : lastAtMost(droppingRepeats(mine), kMaxLines))
        lines.push_back(logtime::timeOfDay(entry.date) + " " + entry.message);
    return lines;
}

std::vector<std::string> recentLines(int minutes) {
    return recentLines(minutes, *UnifiedLog::sharedPointer(), std::chrono::system_clock::now());
}

std::vector<std::string> combined(const std::vector<std::string>& unified,
                                  const std::vector<std::string>& fromFile, const std::string& filePath) {
    const std::unordered_set<std::string> seen(unified.begin(), unified.end());
    std::vector<std::string> extra;
    for (const auto& line : fromFile)
        if (!seen.contains(line)) extra.push_back(line);
    if (extra.empty()) return unified;
    std::vector<std::string> out = unified;
    out.emplace_back();
    out.push_back("From " + filePath + " (last 30 minutes, lines not shown above):");
    for (auto& line : lastAtMost(std::move(extra), kMaxLines))
        out.push_back(std::move(line));
    return out;
}

std::string reportText(const std::string& header, UnifiedLog& log, QELLogFile& file, TimePoint now) {
    std::string text = header + "\n";
    const auto unified = recentLines(30, log, now);
    const auto fileLines = file.lines(now - std::chrono::seconds(1800));
    text += join(combined(unified, fileLines, file.url().string()));
    return text;
}

bool writeReport(const std::filesystem::path& destination, const std::string& text) {
    std::string error;
    if (writeFileAtomically(destination, text, 0600, &error)) return true;
    QELLog::note("[qel] could not save the report: " + error);
    return false;
}

void save(const std::string& header, const std::string& suggestedName, QELReportSaveDialog& dialog,
          std::shared_ptr<QELFileRevealer> revealer,
          std::function<void(std::optional<std::filesystem::path>)> finished) {
    const auto destination = dialog.chooseLocation(suggestedName);
    if (!destination) return;
    reportQueue().async([header, path = *destination, revealer = std::move(revealer),
                         finished = std::move(finished)]() mutable {
        const std::string text = reportText(header, *UnifiedLog::sharedPointer(), QELLogFile::shared(),
                                            std::chrono::system_clock::now());
        const bool saved = writeReport(path, text);
        runOnMain([saved, path, revealer = std::move(revealer), finished = std::move(finished)] {
            if (saved && revealer) revealer->reveal(path);
            if (finished) finished(saved ? std::optional(path) : std::nullopt);
        });
    });
}

std::string thisComputerLine(std::string_view model, std::string_view architecture, bool translated) {
    std::string line = "This computer: ";
    line += model.empty() ? std::string_view("?") : model;
    line += " ";
    line += architecture.empty() ? std::string_view("?") : architecture;
    line += translated ? " (Rosetta)" : " (native)";
    return logSafeText(line);
}

std::string receiverLine(const QELReceiverFacts& r) {
    // Every field comes from the receiver's advertisement: keep it on this one line.
    std::string line = "Receiver: " + logSafeText(r.receiverName) + " version=" + logSafeText(r.version) +
                       " hevc=" + (r.supportsHEVCDecode ? "true" : "false") +
                       " panel=" + logSafeText(r.panelSummary) +
                       " tb=" + (r.thunderboltIP.empty() ? "no" : "yes");
    if (!r.receiverModel.empty()) line += " model=" + logSafeText(r.receiverModel);
    if (!r.receiverOS.empty()) line += " macOS=" + logSafeText(r.receiverOS);
    return line;
}

std::string machineArchitecture() {
    utsname names{};
    if (::uname(&names) != 0) return "";
    return names.machine;
}

std::optional<std::string> sysctlString(std::string_view name) {
    if (name == "hw.model") {
        if (auto product = readSmallFile("/sys/devices/virtual/dmi/id/product_name")) return product;
        return readSmallFile("/proc/device-tree/model");
    }
    const auto path = procSysPath(name);
    if (!path) return std::nullopt;
    return readSmallFile(*path);
}

std::optional<int32_t> sysctlInt(std::string_view name) {
    const auto text = sysctlString(name);
    if (!text) return std::nullopt;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

} // namespace lumivane::QELLogExport
