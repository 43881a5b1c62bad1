#pragma once

#include "session/KGSessionDisplayCapture.h"
#include "session/KGSessionInputSoundHooks.h"

#include <memory>

namespace lumivane {

class KGDisplaySenderSession;

// Everything a session streams beyond its link: the display and capture work, with the sound,
// pointer relay, inbound input and cable test laid over it and wired to it. The service, the
// automation and the demo install sessions through this one place.
struct KGSessionMedia {
    std::shared_ptr<KGSessionDisplayCapture> display;
    std::shared_ptr<KGSessionInputSoundHooks> inputSound;

    static KGSessionMedia install(KGDisplaySenderSession& session,
                                  KGSessionDisplayCapture::Options options = {},
                                  std::shared_ptr<EventSystem> events = nullptr);
};

} // namespace lumivane
