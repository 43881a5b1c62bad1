#include "platform/NetConnection.h"

#include <netdb.h>

#include <cstring>

namespace lumivane {

std::string NetError::localizedDescription() const {
    if (domain == Domain::dns) return ::gai_strerror(code);
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in the buffer.
    return ::strerror_r(code, buffer, sizeof buffer);
}

} // namespace lumivane
