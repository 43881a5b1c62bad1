#include "LumivaneVersion.h"
#include "shell/QELCommandLine.h"

namespace lumivane::QELCommandLine {

std::string usage() {
    return R"(Usage: lumivane-sender [OPTION]... [URL]...
Use another computer as a display. A start while Lumivane runs hands its URLs and its
action to the running program and exits.

Options:
  --connect [--PARAMETER VALUE]...
                          connect to a receiver, with these parameters:
      --receiver auto|NAME|ADDRESS   the receiver (default: auto)
      --session N                    the session, counted from 1
      --transport network|thunderbolt
      --path auto|wired|thunderbolt|usb|ethernet|wifi
      --local-ip ADDRESS             this computer's address to connect from
      --mode extended|mirror
      --preset 1080p|1080p60|1440p|1440p60|1800p|4k|retina4k|4.5k|5k|5k60
      --retry [on|off]               keep connecting until it works
  --disconnect [--session N]
                          disconnect one session, or every session
  --at-login              started by the desktop at login: stay in the tray
  --permission-status     print which permissions are granted, then exit
  --qel-snapshot DIR      render every view as PNG into DIR, then exit
  -h, --help              print this help, then exit
  --version               print the version, then exit

URLs:
  lumivane://connect?receiver=auto&preset=4k&retry=on   the parameters of --connect
  lumivane://disconnect?session=1                       the parameters of --disconnect
  lumivane://brightness?level=0..100|step=+1|-1[&fine=1][&display=ID]
                                                        the receiver's brightness
)";
}

std::string versionLine() {
    return std::string("lumivane-sender ") + LUMIVANE_VERSION_STRING + " (" + LUMIVANE_BUILD_STRING + ")\n";
}

} // namespace lumivane::QELCommandLine
