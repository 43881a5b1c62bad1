#pragma once
// The start of the desktop tests' mains: a private Xvfb server made this process's DISPLAY, with
// Qt on its X11 platform. Header-only, beside the window manager that most of them add.
#include "testing/XvfbServer.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace lumivane::testkit {

// False, with a line on standard error, when no server starts.
inline bool startPrivateDesktop(XvfbServer& server) {
    if (!server.start()) {
        std::fprintf(stderr, "no Xvfb server\n");
        return false;
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

} // namespace lumivane::testkit
