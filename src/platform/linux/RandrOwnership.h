#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct xcb_connection_t;

namespace lumivane {

// One run of the program: its pid and the process's start time, so that a pid the kernel gave
// again to another process does not pass for the run that recorded it.
struct RandrOwner {
    pid_t pid = 0;
    uint64_t started = 0; // clock ticks after boot; 0 when unknown

    static RandrOwner self();
    // The process `pid` as it runs now (start time 0 when it does not).
    static RandrOwner of(pid_t pid);
    // The process runs and is the same one (its start time matches when one was recorded); a
    // zombie, ended but not yet reaped, does not run.
    bool alive() const;
    bool operator==(const RandrOwner&) const = default;
};

// What one run added to an X screen: an output given a mode of ours ("<output> <mode>"), a
// monitor ("<name>") or the screen's size before it first grew ("<w> <h> <mm w> <mm h>").
struct RandrOwnedItem {
    enum class Kind { output, monitor, screen };
    RandrOwner owner;
    Kind kind = Kind::output;
    std::string value;
    bool operator==(const RandrOwnedItem&) const = default;
};

// The record of what the program owns on an X screen: a property of the root window, one line
// per item ("<pid> <start time> <kind> <value>"). It lives as long as the X server, so a run
// that was killed leaves a record the next run reads. Lines that do not parse are dropped.
class RandrOwnership {
public:
    static constexpr const char* kProperty = "_LUMIVANE_OWNED";

    RandrOwnership(xcb_connection_t* c, uint32_t root);

    std::vector<RandrOwnedItem> items() const;
    // Read-modify-write under a server grab, so two runs never lose each other's lines.
    bool add(const RandrOwnedItem& item) const;
    bool remove(const RandrOwnedItem& item) const;
    bool replace(const std::vector<RandrOwnedItem>& items) const;

    static std::optional<RandrOwnedItem> parseLine(const std::string& line);
    static std::string line(const RandrOwnedItem& item);

private:
    uint32_t atom() const;

    xcb_connection_t* c_;
    uint32_t root_;
};

} // namespace lumivane
