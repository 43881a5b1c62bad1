#pragma once
#include "platform/PowerEvents.h"

namespace lumivane {

// Power signals that a test delivers itself, on its own thread.
class SimPowerEvents final : public PowerEvents {
public:
    void deliver(Event event) { post(event); }
};

} // namespace lumivane
