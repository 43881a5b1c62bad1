#include "intents/QELIntentCommands.h"

#include "intents/QELIntentAdaptor.h"
#include "intents/QELIntentChoices.h"
#include "intents/QELIntentTexts.h"

namespace lumivane {

namespace {

std::vector<std::string> gdbusCall(std::string_view method) {
    return {"gdbus",
            "call",
            "--session",
            "--dest",
            QELIntentAdaptor::kService,
            "--object-path",
            QELIntentAdaptor::kPath,
            "--method",
            std::string(QELIntentAdaptor::kInterface) + "." + std::string(method)};
}

// "{}" of a summary filled with the choice's title.
std::string filled(std::string_view summary, std::string_view value) {
    std::string out(summary);
    if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

template <class Value>
void addChoices(std::vector<QELIntentCommand>& out, const QELIntentText& intent,
                std::span<const QELIntentChoice<Value>> choices) {
    for (const auto& choice : choices) {
        auto argv = gdbusCall(intent.method);
        argv.emplace_back(choice.name);
        out.push_back({filled(intent.summary, choice.title),
                       filled(intent.chineseSummary, choice.chineseTitle), std::move(argv)});
    }
}

} // namespace

std::string QELIntentCommand::line() const {
    std::string out;
    for (const auto& argument : argv) {
        if (!out.empty()) out += ' ';
        const bool plain = !argument.empty() &&
                           argument.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                      "0123456789-_./=:") == std::string::npos;
        out += plain ? argument : "\"" + argument + "\"";
    }
    return out;
}

std::vector<QELIntentCommand> QELIntentCommands::all() {
    std::vector<QELIntentCommand> out;
    for (const auto& intent : QELIntentTexts::intents()) {
        if (intent.method == "UseAsDisplay") {
            // An empty receiver lets the program choose, as the desktop entry's action does.
            auto argv = gdbusCall(intent.method);
            argv.emplace_back();
            out.push_back({std::string(intent.title), std::string(intent.chineseTitle), std::move(argv)});
        } else if (intent.method == "SetPicture") {
            addChoices(out, intent, QELIntentChoices::pictures());
        } else if (intent.method == "SetSound") {
            addChoices(out, intent, QELIntentChoices::sounds());
        } else if (intent.method == "SetDisplayMode") {
            addChoices(out, intent, QELIntentChoices::displayModes());
        } else if (intent.method == "SetInput") {
            addChoices(out, intent, QELIntentChoices::inputs());
        } else {
            out.push_back(
                {std::string(intent.title), std::string(intent.chineseTitle), gdbusCall(intent.method)});
        }
    }
    return out;
}

} // namespace lumivane
