#include "platform/linux/CaptureArea.h"

#include <charconv>

namespace lumivane {

namespace {

// Reads a decimal number of at most five digits at `at`, moving past it.
std::optional<int> number(const std::string& text, size_t& at) {
    int value = 0;
    const char* begin = text.data() + at;
    const char* end = text.data() + std::min(text.size(), at + 5);
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop == begin || *begin == '-' || *begin == '+') return std::nullopt;
    at += size_t(stop - begin);
    return value;
}

bool skip(const std::string& text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

} // namespace

std::string CaptureArea::name() const {
    if (!area) return display;
    return display + "@" + std::to_string(area->width) + "x" + std::to_string(area->height) + "+" +
           std::to_string(area->x) + "+" + std::to_string(area->y);
}

std::optional<CaptureArea> CaptureArea::parse(const std::string& name) {
    const size_t mark = name.rfind('@');
    if (mark == std::string::npos) return CaptureArea{name, std::nullopt};
    size_t at = mark + 1;
    ScreenRect rect;
    auto w = number(name, at);
    if (!w || !skip(name, at, 'x')) return std::nullopt;
    auto h = number(name, at);
    if (!h || !skip(name, at, '+')) return std::nullopt;
    auto x = number(name, at);
    if (!x || !skip(name, at, '+')) return std::nullopt;
    auto y = number(name, at);
    if (!y || at != name.size()) return std::nullopt;
    rect = {*x, *y, *w, *h};
    constexpr int kXLimit = 32767;
    if (rect.empty() || rect.x + rect.width > kXLimit || rect.y + rect.height > kXLimit) return std::nullopt;
    return CaptureArea{name.substr(0, mark), rect};
}

} // namespace lumivane
