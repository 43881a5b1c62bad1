#pragma once
#include "support/QELReportDestination.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

class QELLogFile;
class UnifiedLog;

// What the report header says about one receiver (the discovered receiver's fields).
struct QELReceiverFacts {
    std::string receiverName;
    std::string version;
    bool supportsHEVCDecode = false;
    std::string panelSummary;
    std::string thunderboltIP;
    std::string receiverModel;
    std::string receiverOS;
};

// The support report: a header from the model, the last 30 minutes of this process's own unified
// log entries and then the log-file lines of that period that the unified part did not show.
namespace QELLogExport {

using TimePoint = std::chrono::system_clock::time_point;

inline constexpr size_t kMaxLines = 3000;

struct DatedMessage {
    TimePoint date;
    std::string message;
    bool operator==(const DatedMessage&) const = default;
};

// Runs the save dialog (main thread); on a chosen location builds and writes the report in the
// background, then reveals it on the main thread. `finished`, when given, is called on the main
// thread with the saved path, or absent when the write failed (never when cancelled).
void save(const std::string& header, const std::string& suggestedName, QELReportSaveDialog& dialog,
          std::shared_ptr<QELFileRevealer> revealer,
          std::function<void(std::optional<std::filesystem::path>)> finished = {});

// The whole report text for `header` as of `now`.
std::string reportText(const std::string& header, UnifiedLog& log, QELLogFile& file, TimePoint now);
// Writes atomically; a failure is noted in the log and returns false.
bool writeReport(const std::filesystem::path& destination, const std::string& text);

std::vector<std::string> recentLines(int minutes, UnifiedLog& log, TimePoint now);
std::vector<std::string> recentLines(int minutes);
std::vector<DatedMessage> droppingRepeats(const std::vector<DatedMessage>& entries);
std::vector<std::string> combined(const std::vector<std::string>& unified,
                                  const std::vector<std::string>& fromFile, const std::string& filePath);

// Header lines of the model. `architecture` is the machine's own (machineArchitecture()).
std::string thisComputerLine(std::string_view model, std::string_view architecture, bool translated);
std::string receiverLine(const QELReceiverFacts& receiver);
template <class Receiver> std::string receiverLine(const Receiver& r) {
    return receiverLine(QELReceiverFacts{r.receiverName, r.version, r.supportsHEVCDecode, r.panelSummary,
                                         r.thunderboltIP, r.receiverModel, r.receiverOS});
}

// The machine's architecture as the kernel reports it ("x86_64", "aarch64", ...).
std::string machineArchitecture();
// Named system values: "hw.model" is the machine's product name; other dotted names are read
// from /proc/sys. Absent when unknown or empty.
std::optional<std::string> sysctlString(std::string_view name);
std::optional<int32_t> sysctlInt(std::string_view name);

} // namespace QELLogExport
} // namespace lumivane
