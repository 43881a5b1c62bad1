#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lumivane {

// The general pasteboard: plain text in and out, and a change count that moves with every change
// made by any program. Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual int64_t changeCount() = 0;
    // The plain text on the pasteboard; none when it holds something else or nothing.
    virtual std::optional<std::string> string() = 0;
    virtual void setString(const std::string& text) = 0;

    // The system's clipboard where a graphical application runs; none without one.
    static std::shared_ptr<Pasteboard> shared();
    static std::shared_ptr<Pasteboard> setShared(std::shared_ptr<Pasteboard> pasteboard);
};

} // namespace lumivane
