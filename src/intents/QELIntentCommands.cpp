#include "intents/QELIntentCommands.h"

#include "intents/QELIntentAdaptor.h"
#include "intents/QELIntentChoices.h"
#include "intents/QELIntentTexts.h"
#include "model/QELTexts.h"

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

template <class Value>
void addChoices(std::vector<QELIntentCommand>& out, const QELTexts& texts, const QELIntentText& intent,
                std::span<const QELIntentChoice<Value>> choices) {
    for (const auto& choice : choices) {
        auto argv = gdbusCall(intent.method);
        argv.emplace_back(choice.name);
        out.push_back({texts.utf8(intent.summaryKey, {{"value", texts.utf8(choice.key)}}), std::move(argv)});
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

std::vector<QELIntentCommand> QELIntentCommands::all(const QELTexts& texts) {
    std::vector<QELIntentCommand> out;
    for (const auto& intent : QELIntentTexts::intents()) {
        if (intent.method == "UseAsDisplay") {
            // An empty receiver lets the program choose, as the desktop entry's action does.
            auto argv = gdbusCall(intent.method);
            argv.emplace_back();
            out.push_back({texts.utf8(intent.titleKey), std::move(argv)});
        } else if (intent.method == "SetPicture") {
            addChoices(out, texts, intent, QELIntentChoices::pictures());
        } else if (intent.method == "SetSound") {
            addChoices(out, texts, intent, QELIntentChoices::sounds());
        } else if (intent.method == "SetDisplayMode") {
            addChoices(out, texts, intent, QELIntentChoices::displayModes());
        } else if (intent.method == "SetInput") {
            addChoices(out, texts, intent, QELIntentChoices::inputs());
        } else {
            out.push_back({texts.utf8(intent.titleKey), gdbusCall(intent.method)});
        }
    }
    return out;
}

} // namespace lumivane
