#pragma once
#include <string>
#include <vector>

namespace lumivane {

// A ready-to-run command line for one intent and choice: what a person binds to a key in the
// desktop's keyboard settings, or runs in a terminal.
struct QELIntentCommand {
    std::string title; // "Set Picture to Smooth · 4K 60"
    std::string chineseTitle;
    std::vector<std::string> argv;
    // The command as one line to paste: arguments quoted where a shell would split them.
    std::string line() const;
};

namespace QELIntentCommands {
// One per intent that acts or reads, and for an intent that takes a choice one per choice, in the
// order of the intents.
std::vector<QELIntentCommand> all();
} // namespace QELIntentCommands

} // namespace lumivane
