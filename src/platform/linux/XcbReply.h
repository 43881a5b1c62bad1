#pragma once

#include <cstdlib>
#include <memory>

namespace lumivane {

// xcb hands every reply over to its caller, to be freed with free().
struct XcbFree {
    void operator()(void* reply) const noexcept { std::free(reply); }
};

template <class Reply> using XcbReply = std::unique_ptr<Reply, XcbFree>;

template <class Reply> XcbReply<Reply> xcbReply(Reply* reply) {
    return XcbReply<Reply>(reply);
}

} // namespace lumivane
