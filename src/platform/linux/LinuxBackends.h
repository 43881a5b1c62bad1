#pragma once

namespace lumivane {

// Installs the Linux backend of every platform interface (PlatformBackends.h): the X server's
// displays (a spare RandR output, else RandR monitors, else private Xvfb servers), capture and
// input, POSIX sockets, PulseAudio, D-Bus, Avahi, syslog, files under the home folder. Every main calls it
// first; the program then installs its session's choice on top (installSessionBackends()).
void installLinuxBackends();

} // namespace lumivane
