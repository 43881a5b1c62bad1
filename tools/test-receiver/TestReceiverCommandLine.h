#pragma once
#include "TestReceiverOptions.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivane::testreceiver {

// The program's command line, checked in full before anything starts.
struct TestReceiverCommandLine {
    TestReceiverOptions options;
    std::filesystem::path keyDir; // the receiver's own Keychain folder
    std::optional<double> durationSeconds;
    bool exitAfterConnection = false;
    bool help = false;

    static constexpr uint16_t kDefaultPort = 54321;
    static std::filesystem::path defaultKeyDir();
    static const char* usage();

    // The parsed line, or no value with `error` naming the offending argument.
    static std::optional<TestReceiverCommandLine> parse(const std::vector<std::string>& args,
                                                        std::string& error);
};

// "KIND", "KIND:a" or "KIND:a,b": a and b are the key code for key kinds, the scroll amounts for
// "scroll", the movement otherwise. The kind is letters only, as the wire text copies it as is.
std::optional<KGMonitorInputEvent> parseInputEvent(const std::string& text, std::string& error);

} // namespace lumivane::testreceiver
