#include "DemoReceiver.h"

#include "TestReceiver.h"

#include <cstdio>

namespace lumivane::demo {

TypeCode readCodeOff(testreceiver::TestReceiver& receiver) {
    return [&receiver]() -> std::optional<std::string> {
        std::string code = receiver.offeredCode();
        if (code.empty()) return std::nullopt;
        std::fprintf(stderr, "[receiver] shows the pairing code %s\n", code.c_str());
        return code;
    };
}

} // namespace lumivane::demo
