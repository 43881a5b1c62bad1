#pragma once
#include "service/KGDiscoveredReceiver.h"

#include <string>

namespace lumivane::testkit {

// A receiver as discovery lists it, with its advertised panel size.
inline KGDiscoveredReceiver listedReceiver(const std::string& id, int panelWidth, bool hevc = true) {
    KGDiscoveredReceiver r;
    r.serviceName = "Lumivane " + id;
    r.receiverName = "Lumivane Receiver " + id;
    r.receiverID = id;
    r.thunderboltIP = "169.254.7.2";
    r.preferredIP = "169.254.7.2";
    r.panelSize = KGPanelSize{panelWidth, panelWidth * 9 / 16};
    r.panelSummary = std::to_string(panelWidth) + " × " + std::to_string(panelWidth * 9 / 16);
    r.supportsHEVCDecode = hevc;
    return r;
}

} // namespace lumivane::testkit
