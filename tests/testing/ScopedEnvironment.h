#pragma once
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivane::testkit {

// A variable's value, or none for a variable that is unset. A null C string is none.
class EnvironmentValue {
public:
    EnvironmentValue(std::nullopt_t) {}
    EnvironmentValue(const char* value) {
        if (value) value_ = value;
    }
    EnvironmentValue(std::string value) : value_(std::move(value)) {}
    EnvironmentValue(std::optional<std::string> value) : value_(std::move(value)) {}

    const std::optional<std::string>& get() const { return value_; }

private:
    std::optional<std::string> value_;
};

// Sets or unsets environment variables for as long as it lives, then gives each back what it
// had: its value (empty ones too) or its absence.
class ScopedEnvironment {
public:
    struct Setting {
        const char* name;
        EnvironmentValue value;
    };

    ScopedEnvironment(const char* name, EnvironmentValue value)
        : ScopedEnvironment({{name, std::move(value)}}) {}
    ScopedEnvironment(std::initializer_list<Setting> settings) {
        for (const auto& [name, value] : settings) {
            saved_.emplace_back(name, EnvironmentValue(std::getenv(name)));
            put(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            put(it->first.c_str(), it->second);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void put(const char* name, const EnvironmentValue& value) {
        if (value.get())
            ::setenv(name, value.get()->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::vector<std::pair<std::string, EnvironmentValue>> saved_;
};

} // namespace lumivane::testkit
