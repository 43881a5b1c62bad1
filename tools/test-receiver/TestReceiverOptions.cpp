#include "TestReceiverOptions.h"

namespace lumivane::testreceiver {

// A 27-inch 5K panel in its default HiDPI mode, streaming at panel size, decoding HEVC.
KGMonitorDisplayProfile TestReceiverOptions::defaultProfile() {
    KGMonitorDisplayProfile profile;
    profile.receiverName = "Lumivane Test Receiver";
    profile.panelWidth = 5120;
    profile.panelHeight = 2880;
    profile.modeWidth = 2560;
    profile.modeHeight = 1440;
    profile.refreshRate = 60.0;
    profile.hiDPI = true;
    profile.captureWidth = 5120;
    profile.captureHeight = 2880;
    profile.supportsHEVCDecode = true;
    profile.cursorImage = true;
    return profile;
}

} // namespace lumivane::testreceiver
