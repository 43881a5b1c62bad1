#include "testing/DroppedPackets.h"

#include "testing/IpCommand.h"

#include <string>

namespace lumivane::testkit {

namespace {
constexpr const char* kTable = "lumivane_dropped";
} // namespace

DroppedPackets::DroppedPackets(uint16_t sourcePort) {
    const std::string port = std::to_string(sourcePort);
    tableAdded_ = nft({"add", "table", "inet", kTable});
    ok_ = tableAdded_ &&
          nft({"add", "chain", "inet", kTable, "out", "{ type filter hook output priority 0 ; }"}) &&
          nft({"add", "rule", "inet", kTable, "out", "tcp", "sport", port.c_str(), "drop"});
    if (!ok_) lift();
}

DroppedPackets::~DroppedPackets() {
    lift();
}

void DroppedPackets::lift() {
    if (tableAdded_) nft({"delete", "table", "inet", kTable});
    tableAdded_ = false;
    ok_ = false;
}

} // namespace lumivane::testkit
