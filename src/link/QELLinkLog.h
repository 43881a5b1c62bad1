#pragma once
#include <functional>
#include <string_view>

namespace lumivane {

// The link's lines on the connection log (subsystem "com.kestrelgate.sender", category
// "connection"). Lines carry no secrets and no outside text unescaped.
namespace QELLinkLog {

enum class Level { info, standard, error };

void connection(Level level, std::string_view message);

// Replaces where lines go (tests record them); returns the previous sink. An empty sink goes
// back to the process log.
using Sink = std::function<void(Level, std::string_view)>;
Sink setSink(Sink sink);

} // namespace QELLinkLog

} // namespace lumivane
