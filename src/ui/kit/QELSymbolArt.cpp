#include "ui/kit/QELSymbolArt.h"

#include <map>
#include <string>

namespace lumivane {

namespace {

constexpr const char* kHead =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" )"
    R"(stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round">)";

const std::map<std::string, std::string>& table() {
    static const std::map<std::string, std::string> art{
        {"desktopcomputer",
         R"(<rect x="2.5" y="3.5" width="19" height="13" rx="1.5"/><path d="M9.5 16.5l-1 4h7l-1-4M7 20.5h10"/>)"},
        {"laptopcomputer", R"(<rect x="4.5" y="5.5" width="15" height="10" rx="1"/><path d="M2 18.5h20"/>)"},
        {"cable.connector.horizontal",
         R"(<rect x="8" y="9" width="8" height="6" rx="1"/><path d="M2 12h6M16 12h6M10 11v2M14 11v2"/>)"},
        // The link over a local network, where the searching page shows the cable otherwise.
        {"network",
         R"(<circle cx="12" cy="12" r="9.5"/><ellipse cx="12" cy="12" rx="4" ry="9.5"/><path d="M2.5 12h19M3.9 7h16.2M3.9 17h16.2"/>)"},
        {"rectangle.dashed.badge.record",
         R"(<rect x="2.5" y="4.5" width="16" height="12" rx="1.5" stroke-dasharray="2.2 2"/><circle cx="18.5" cy="17.5" r="3.5" fill="currentColor" stroke="none"/>)"},
        {"checkmark.circle", R"(<circle cx="12" cy="12" r="9.5"/><path d="M7.5 12.3l3 3 6-6.5"/>)"},
        {"exclamationmark.triangle",
         R"(<path d="M12 3L22 20.5H2z"/><path d="M12 9.5v5"/><circle cx="12" cy="17.3" r="0.6" fill="currentColor"/>)"},
        {"exclamationmark.circle.fill",
         R"(<circle cx="12" cy="12" r="10" fill="currentColor" stroke="none"/><path d="M12 6.5v7" stroke="#fff" stroke-width="2.2"/><circle cx="12" cy="17" r="1.3" fill="#fff" stroke="none"/>)"},
        {"exclamationmark.circle",
         R"(<circle cx="12" cy="12" r="9.5"/><path d="M12 7v6.5"/><circle cx="12" cy="16.8" r="0.6" fill="currentColor"/>)"},
        {"lock",
         R"(<rect x="5" y="10.5" width="14" height="10" rx="1.5"/><path d="M8 10.5V7.5a4 4 0 0 1 8 0v3"/>)"},
        {"lock.open",
         R"(<rect x="5" y="10.5" width="14" height="10" rx="1.5"/><path d="M8 10.5V7.5a4 4 0 0 1 7.8-1.3"/>)"},
        {"lock.open.fill",
         R"(<rect x="5" y="10.5" width="14" height="10" rx="1.5" fill="currentColor"/><path d="M8 10.5V7.5a4 4 0 0 1 7.8-1.3"/>)"},
        {"lock.shield",
         R"(<path d="M12 2.5l8 3v6c0 5-3.5 8.5-8 10-4.5-1.5-8-5-8-10v-6z"/><rect x="9" y="11" width="6" height="5" rx="0.8"/><path d="M10.3 11V9.6a1.7 1.7 0 0 1 3.4 0V11"/>)"},
        // The main window's menu button, where no tray shows the icon.
        {"line.3.horizontal", R"(<path d="M4 7h16M4 12h16M4 17h16"/>)"},
        {"info.circle",
         R"(<circle cx="12" cy="12" r="9.5"/><path d="M12 10.5v6.5"/><circle cx="12" cy="7.3" r="0.7" fill="currentColor"/>)"},
        {"menubar.ready",
         R"(<rect x="2.5" y="4.5" width="19" height="12" rx="1.5"/><path d="M8 20h8"/><path d="M6 13l4-4 3 3 5-5"/>)"},
        // The status-bar menu: its connected icon and the slider rows' glyphs.
        {"menubar.showing",
         R"(<rect x="2.5" y="4.5" width="19" height="12" rx="1.5" fill="currentColor"/><path d="M8 20h8"/><path d="M6 13l4-4 3 3 5-5" stroke="#fff"/>)"},
        {"sun.min.fill",
         R"(<circle cx="12" cy="12" r="3.5" fill="currentColor"/><path d="M18 12h1.5M16.2 16.2l1.1 1.1M12 18v1.5M7.8 16.2l-1.1 1.1M6 12H4.5M7.8 7.8L6.7 6.7M12 6V4.5M16.2 7.8l1.1-1.1"/>)"},
        {"sun.max.fill",
         R"(<circle cx="12" cy="12" r="4.5" fill="currentColor"/><path d="M19.5 12H22M17.3 17.3l1.8 1.8M12 19.5V22M6.7 17.3l-1.8 1.8M4.5 12H2M6.7 6.7L4.9 4.9M12 4.5V2M17.3 6.7l1.8-1.8"/>)"},
        // The console status item's Night Shift toggle.
        {"sun.lefthalf.filled",
         R"(<circle cx="12" cy="12" r="4.5"/><path d="M12 7.5a4.5 4.5 0 0 0 0 9z" fill="currentColor"/><path d="M19.5 12H22M17.3 17.3l1.8 1.8M12 19.5V22M6.7 17.3l-1.8 1.8M4.5 12H2M6.7 6.7L4.9 4.9M12 4.5V2M17.3 6.7l1.8-1.8"/>)"},
        {"speaker.fill", R"(<path d="M3 9h4l5-4.5v15L7 15H3z" fill="currentColor"/>)"},
        {"speaker.wave.3.fill",
         R"(<path d="M2 9h3.5l4.5-4.5v15L5.5 15H2z" fill="currentColor"/><path d="M13 9.5a3.5 3.5 0 0 1 0 5M15.8 7a7 7 0 0 1 0 10M18.6 4.5a10.5 10.5 0 0 1 0 15"/>)"},
        // The engine console's toolbar, chips and permission rows.
        {"checkmark.circle.fill",
         R"(<circle cx="12" cy="12" r="10" fill="currentColor" stroke="none"/><path d="M7.5 12.3l3 3 6-6.5" stroke="#fff" stroke-width="2"/>)"},
        {"checkmark.shield",
         R"(<path d="M12 2.5l8 3v6c0 5-3.5 8.5-8 10-4.5-1.5-8-5-8-10v-6z"/><path d="M8.5 12l2.5 2.5 4.5-5"/>)"},
        {"exclamationmark.triangle.fill",
         R"(<path d="M12 2.5L22.5 21H1.5z" fill="currentColor" stroke="currentColor"/><path d="M12 9v5.5" stroke="#fff" stroke-width="2"/><circle cx="12" cy="17.6" r="1.1" fill="#fff" stroke="none"/>)"},
        {"gearshape.2",
         R"(<circle cx="9" cy="10" r="2.2"/><path d="M9 4.5v1.6M9 13.9v1.6M3.5 10h1.6M12.9 10h1.6M5.1 6.1l1.1 1.1M11.8 12.8l1.1 1.1M5.1 13.9l1.1-1.1M11.8 7.2l1.1-1.1"/><circle cx="17" cy="17" r="1.5"/><path d="M17 13.5v1M17 19.5v1M13.5 17h1M19.5 17h1"/>)"},
        {"slider.horizontal.3",
         R"(<path d="M3 6h18M3 12h18M3 18h18"/><circle cx="8" cy="6" r="2" fill="#fff"/><circle cx="16" cy="12" r="2" fill="#fff"/><circle cx="10" cy="18" r="2" fill="#fff"/>)"},
        // The settings window's tabs, setup-check marks and the checklist's disclosure.
        {"chevron.right", R"(<path d="M9 5l7 7-7 7" stroke-width="2"/>)"},
        {"chevron.down", R"(<path d="M5 9l7 7 7-7" stroke-width="2"/>)"},
        {"clock", R"(<circle cx="12" cy="12" r="9.5"/><path d="M12 6.5V12l3.5 2.5"/>)"},
        {"keyboard",
         R"(<rect x="1.5" y="5.5" width="21" height="13" rx="2"/><path d="M5 9.5h1M8.5 9.5h1M12 9.5h1M15.5 9.5h1M19 9.5h0M5 12.5h1M8.5 12.5h1M12 12.5h1M15.5 12.5h1M19 12.5h0M7.5 15.5h9"/>)"},
        {"gearshape",
         R"(<path d="M10.3 2.5h3.4l.5 2.6 1.9.8 2.2-1.5 2.4 2.4-1.5 2.2.8 1.9 2.6.5v3.4l-2.6.5-.8 1.9 1.5 2.2-2.4 2.4-2.2-1.5-1.9.8-.5 2.6h-3.4l-.5-2.6-1.9-.8-2.2 1.5-2.4-2.4 1.5-2.2-.8-1.9-2.6-.5v-3.4l2.6-.5.8-1.9-1.5-2.2 2.4-2.4 2.2 1.5 1.9-.8z"/><circle cx="12" cy="12" r="3.3"/>)"},
        {"app",
         R"(<rect x="1.5" y="1.5" width="21" height="21" rx="5" fill="currentColor" stroke="none"/><rect x="5" y="6" width="14" height="9" rx="1" stroke="#fff"/><path d="M10 18h4M12 15v3" stroke="#fff"/>)"},
    };
    return art;
}

} // namespace

QByteArray qelSymbolArt(const QString& name) {
    const auto it = table().find(name.toStdString());
    if (it == table().end()) return {};
    return QByteArray(kHead) + QByteArray::fromStdString(it->second) + "</svg>";
}

} // namespace lumivane
