// Log file text as lines(since:) reads it, and log-safe escaping of arbitrary messages.
#include "platform/UnifiedLog.h"
#include "support/QELLogFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    lumivane::QELLogFile::collectLines(text, {}, lines);
    for (const auto& line : lines)
        if (line.size() < 13) std::abort(); // every kept line starts with a time of day and a space

    const std::string safe = lumivane::logSafeText(text);
    for (char c : safe)
        if ((static_cast<unsigned char>(c) < 0x20) || c == 0x7F) std::abort();
    return 0;
}
