#include "shell/QELCommandLine.h"

#include "platform/Permissions.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <map>

namespace lumivane {

namespace QELCommandLine {

namespace {

bool isOption(const std::string& argument) {
    return argument.rfind("--", 0) == 0;
}

bool isAction(const std::string& argument) {
    return argument == "--connect" || argument == "--disconnect";
}

// The program's own options that take no value: never a launch parameter, never followed by one.
bool isOwnFlag(const std::string& argument) {
    return argument == kPermissionStatus || argument == kAtLogin || argument == kHelp || argument == "-h" ||
           argument == kVersion;
}

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A URL argument names a scheme: letters first, then letters, digits, "+", "-" or "." up to ":".
bool looksLikeURL(const std::string& argument) {
    const auto colon = argument.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = argument[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (i == 0 ? !letter : !(letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

} // namespace

bool wantsPermissionStatus(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments)
        if (argument == kPermissionStatus) return true;
    return false;
}

std::string permissionStatusLine(Permissions& permissions) {
    auto digit = [&](Permissions::Kind kind) { return permissions.granted(kind) ? "1" : "0"; };
    std::string line = "KG_PERMISSION_STATUS:screen_recording=";
    line += digit(Permissions::Kind::screenRecording);
    line += ":accessibility=";
    line += digit(Permissions::Kind::accessibility);
    line += ":input_monitoring=";
    line += digit(Permissions::Kind::inputMonitoring);
    line += "\n";
    return line;
}

std::optional<std::string> snapshotPath(const std::vector<std::string>& arguments) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != kSnapshot) continue;
        if (i + 1 < arguments.size()) return arguments[i + 1];
        return std::nullopt; // only the first counts, even when it is the last argument
    }
    return std::nullopt;
}

std::vector<std::string> urlArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> urls;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (isOption(argument)) {
            // An option's value is consumed the way the launch-argument rules consume it.
            if (!isAction(argument) && !isOwnFlag(argument) && i + 1 < arguments.size() &&
                !isOption(arguments[i + 1]))
                ++i;
            continue;
        }
        if (looksLikeURL(argument)) urls.push_back(argument);
    }
    return urls;
}

std::optional<std::string> launchActionURL(const std::vector<std::string>& arguments) {
    std::optional<std::string> action;
    std::map<std::string, std::string> params;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (argument == "--connect") {
            action = "connect";
        } else if (argument == "--disconnect") {
            action = "disconnect";
        } else if (isOption(argument) && !isOwnFlag(argument)) {
            std::string value;
            if (i + 1 < arguments.size() && !isOption(arguments[i + 1])) value = arguments[++i];
            params[lowered(argument.substr(2))] = value;
        }
    }
    if (!action) return std::nullopt;
    QUrl url;
    url.setScheme("lumivane");
    url.setHost(QString::fromStdString(*action));
    QUrlQuery query;
    for (const auto& [name, value] : params)
        query.addQueryItem(QString::fromStdString(name), QString::fromStdString(value));
    if (!query.isEmpty()) url.setQuery(query);
    return url.toString(QUrl::FullyEncoded).toStdString();
}

Parsed parse(const std::vector<std::string>& arguments) {
    Parsed parsed;
    bool help = false;
    bool version = false;
    const bool withAction =
        std::any_of(arguments.begin() + std::min<size_t>(1, arguments.size()), arguments.end(), isAction);
    for (size_t i = 1; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        const bool hasNext = i + 1 < arguments.size();
        if (argument == kHelp || argument == "-h") {
            help = true;
        } else if (argument == kVersion) {
            version = true;
        } else if (argument == kAtLogin) {
            parsed.atLogin = true;
        } else if (argument == kSnapshot) {
            if (hasNext) ++i; // its folder, whatever it looks like
        } else if (isAction(argument) || argument == kPermissionStatus) {
            continue; // the program's own, answered elsewhere
        } else if (isOption(argument) && withAction) {
            if (hasNext && !isOption(arguments[i + 1])) ++i; // a launch parameter and its value
        } else if (argument.size() > 1 && argument[0] == '-') {
            if (parsed.refusedOption.empty()) parsed.refusedOption = argument;
        }
    }
    if (help)
        parsed.mode = Parsed::Mode::help;
    else if (version)
        parsed.mode = Parsed::Mode::version;
    else if (!parsed.refusedOption.empty())
        parsed.mode = Parsed::Mode::refused;
    return parsed;
}

ForwardedRequest forwardedRequest(const std::vector<std::string>& arguments) {
    ForwardedRequest request;
    request.urls = urlArguments(arguments);
    if (auto action = launchActionURL(arguments)) request.urls.push_back(*action);
    // A start at login that finds the program running leaves its windows as they are.
    request.atLogin = parse(arguments).atLogin;
    request.reopen = request.urls.empty() && !request.atLogin;
    return request;
}

} // namespace QELCommandLine

} // namespace lumivane
