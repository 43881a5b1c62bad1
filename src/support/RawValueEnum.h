#pragma once
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace lumivane {

// Enumerations carried in settings and on the wire by their case name. Each specialises
// EnumCases<E> with `kCases`, the (case, name) pairs in declaration order.
template <class E> struct EnumCases;

template <class E> constexpr std::string_view rawValue(E value) {
    for (const auto& [c, name] : EnumCases<E>::kCases)
        if (c == value) return name;
    return {};
}

// Exact, case-sensitive match; absent for any other text.
template <class E> constexpr std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [c, name] : EnumCases<E>::kCases)
        if (name == text) return c;
    return std::nullopt;
}

template <class E> constexpr auto allCases() {
    std::array<E, EnumCases<E>::kCases.size()> cases{};
    for (size_t i = 0; i < cases.size(); ++i)
        cases[i] = EnumCases<E>::kCases[i].first;
    return cases;
}

} // namespace lumivane
