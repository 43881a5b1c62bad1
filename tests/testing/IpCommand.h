#pragma once
#include <initializer_list>

namespace lumivane::testkit {

// Runs ip(8) with the given arguments (never through a shell); true on exit status 0. Tests use it
// to add, address and switch interfaces inside their private network namespace.
bool ip(std::initializer_list<const char*> arguments);

// Runs nft(8) the same way, for packet filters inside the private network namespace.
bool nft(std::initializer_list<const char*> arguments);

// Runs ss(8) the same way, its output going nowhere: with -K it ends the sockets it selects.
bool ss(std::initializer_list<const char*> arguments);

} // namespace lumivane::testkit
