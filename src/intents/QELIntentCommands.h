#pragma once
#include <string>
#include <vector>

namespace lumivane {

class QELTexts;

// A ready-to-run command line for one intent and choice: what a person binds to a key in the
// desktop's keyboard settings, or runs in a terminal.
struct QELIntentCommand {
    std::string title; // "Set Picture to Smooth · 4K 60", in the language asked for
    std::vector<std::string> argv;
    // The command as one line to paste: arguments quoted where a shell would split them.
    std::string line() const;
};

namespace QELIntentCommands {
// One per intent that acts or reads, and for an intent that takes a choice one per choice, in the
// order of the intents; titled in the language of `texts`.
std::vector<QELIntentCommand> all(const QELTexts& texts);
} // namespace QELIntentCommands

} // namespace lumivane
