#include "TestOnlyClasses.h"

#include "testing/BuildPaths.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace lumivane::testkit {

namespace {

bool identifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The text with comments, preprocessor lines and the insides of string and character literals
// blanked, so that only the code's own braces are left. Line breaks stay.
std::string codeOnly(const std::string& text) {
    std::string code = text;
    const size_t n = text.size();
    auto blank = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < n; ++i)
            if (code[i] != '\n') code[i] = ' ';
    };
    bool lineStart = true;
    for (size_t i = 0; i < n;) {
        const char c = text[i];
        if (lineStart && (c == ' ' || c == '\t')) {
            ++i;
            continue;
        }
        if (lineStart && c == '#') {
            size_t end = i;
            while (end < n && (text[end] != '\n' || (end > 0 && text[end - 1] == '\\')))
                ++end;
            blank(i, end);
            i = end;
            continue;
        }
        lineStart = c == '\n';
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            const size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? n : end);
            i = end == std::string::npos ? n : end;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            blank(i, end == std::string::npos ? n : end + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == 'R' && i + 1 < n && text[i + 1] == '"' &&
                   (i == 0 || !identifierChar(text[i - 1]) || text[i - 1] == 'u' || text[i - 1] == 'L' ||
                    text[i - 1] == 'U' || text[i - 1] == '8')) {
            // A raw string: R"delimiter( ... )delimiter".
            const size_t open = text.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const size_t end = text.find(close, open);
            const size_t stop = end == std::string::npos ? n : end + close.size();
            blank(i + 1, stop);
            i = stop;
        } else if (c == '"' || c == '\'') {
            // A quote inside a number is a digit separator (1'000), not a character literal.
            if (c == '\'') {
                size_t start = i;
                while (start > 0 && (identifierChar(text[start - 1]) || text[start - 1] == '\''))
                    --start;
                if (start < i && std::isdigit(static_cast<unsigned char>(text[start]))) {
                    ++i;
                    continue;
                }
            }
            size_t end = i + 1;
            while (end < n && text[end] != c && text[end] != '\n')
                end += text[end] == '\\' ? 2 : 1;
            blank(i + 1, end);
            i = end + 1;
        } else {
            ++i;
        }
    }
    return code;
}

// "lumivane::testkit" as "8lumivane7testkit".
std::string lengthPrefixed(const std::string& qualified) {
    std::string mangled;
    std::stringstream parts(qualified);
    for (std::string part; std::getline(parts, part, ':');) {
        part.erase(std::remove_if(part.begin(), part.end(), [](unsigned char c) { return std::isspace(c); }),
                   part.end());
        if (!part.empty()) mangled += std::to_string(part.size()) + part;
    }
    return mangled;
}

struct Scope {
    enum class Kind { space, anonymousSpace, type, transparent, other } kind;
    std::string mangled; // the scope's own part of a member's name
    std::string name;    // a class's own name
};

Scope scopeOpenedBy(const std::string& head) {
    static const std::regex space(R"((?:^|[^\w])(?:inline\s+)?namespace\s*([\w:]*)\s*$)");
    static const std::regex linkage(R"((?:^|[^\w])extern\s*"\s*"\s*$)");
    // The name may be qualified by the class it is nested in (`struct Outer::Inner {`).
    static const std::regex type(R"((?:^|[^\w])(class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?)"
                                 R"((?:alignas\s*\([^)]*\)\s*)?(\w+(?:\s*::\s*\w+)*)\s*(?:final\s*)?)"
                                 R"((?::(?!:)[^;{}]*)?$)");
    static const std::regex enumeration(R"((?:^|[^\w])enum\s*$)");
    std::smatch match;
    if (std::regex_search(head, match, space)) {
        const std::string name = match[1];
        if (name.empty()) return {Scope::Kind::anonymousSpace, {}};
        return {Scope::Kind::space, lengthPrefixed(name)};
    }
    if (std::regex_search(head, linkage)) return {Scope::Kind::transparent, {}};
    // `enum class Kind : uint8_t {` opens an enumeration, not a class.
    if (std::regex_search(head, match, type) &&
        !std::regex_search(head.substr(0, size_t(match.position(1))), enumeration)) {
        const std::string qualified = match[2];
        return {Scope::Kind::type, lengthPrefixed(qualified),
                qualified.substr(qualified.find_last_of(':') + 1)};
    }
    return {Scope::Kind::other, {}};
}

} // namespace

std::vector<TestOnlyClass> classesDefinedIn(const std::string& source, const std::string& file) {
    const std::string code = codeOnly(source);
    std::vector<TestOnlyClass> found;
    std::vector<Scope> scopes;
    size_t headStart = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';') {
            headStart = i + 1;
        } else if (c == '}') {
            if (!scopes.empty()) scopes.pop_back();
            headStart = i + 1;
        } else if (c == '{') {
            // What stands before the brace since the last statement or brace; a long head (a
            // table's text) is cut to its end, where a class's name would be.
            const size_t from = std::max(headStart, i > 600 ? i - 600 : size_t(0));
            Scope scope = scopeOpenedBy(code.substr(from, i - from));
            if (scope.kind == Scope::Kind::type) {
                // Named when every enclosing scope is a named namespace or a class, the outermost
                // a namespace.
                std::string mangled;
                bool named = true, inSpace = false;
                for (const Scope& outer : scopes) {
                    if (outer.kind == Scope::Kind::transparent) continue;
                    if (mangled.empty() && outer.kind == Scope::Kind::space) inSpace = true;
                    if (outer.kind != Scope::Kind::space && outer.kind != Scope::Kind::type) named = false;
                    mangled += outer.mangled;
                }
                if (named && inSpace) found.push_back({scope.name, mangled + scope.mangled, file});
            }
            scopes.push_back(std::move(scope));
            headStart = i + 1;
        }
    }
    return found;
}

std::vector<TestOnlyClass> classesDefinedUnder(const std::vector<std::filesystem::path>& folders) {
    std::vector<TestOnlyClass> found;
    for (const auto& folder : folders)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
            std::ifstream in(entry.path());
            const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto file = entry.path().lexically_relative(sourceFolder()).string();
            for (auto& c : classesDefinedIn(source, file))
                found.push_back(std::move(c));
        }
    return found;
}

} // namespace lumivane::testkit
