#pragma once
#include "DemoSession.h"

namespace lumivane::testreceiver {
class TestReceiver;
}

namespace lumivane::demo {

// The person reading the code off the test receiver's screen: the code it offers now, printed
// as the receiver shows it; absent while it offers none.
TypeCode readCodeOff(testreceiver::TestReceiver& receiver);

} // namespace lumivane::demo
