#pragma once
#include <cstdint>

namespace lumivane::testkit {

// Drops every TCP packet this network namespace sends from a port, as a peer listening there
// sends nothing more once its power or its Wi-Fi is gone. The filter stays until lift() or the
// end of the object. Needs a private network namespace and nft(8).
class DroppedPackets {
public:
    explicit DroppedPackets(uint16_t sourcePort);
    ~DroppedPackets();
    DroppedPackets(const DroppedPackets&) = delete;
    DroppedPackets& operator=(const DroppedPackets&) = delete;

    // Whether the filter is in place.
    bool ok() const { return ok_; }
    void lift();

private:
    bool tableAdded_ = false;
    bool ok_ = false;
};

} // namespace lumivane::testkit
