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
        {"info.circle",
         R"(<circle cx="12" cy="12" r="9.5"/><path d="M12 10.5v6.5"/><circle cx="12" cy="7.3" r="0.7" fill="currentColor"/>)"},
        {"menubar.ready",
         R"(<rect x="2.5" y="4.5" width="19" height="12" rx="1.5"/><path d="M8 20h8"/><path d="M6 13l4-4 3 3 5-5"/>)"},
        {"checkmark.circle.fill",
         R"(<circle cx="12" cy="12" r="10" fill="currentColor" stroke="none"/><path d="M7.3 12.3l3.1 3.1 6.3-6.7" stroke="#fff" stroke-width="2"/>)"},
        {"exclamationmark.triangle.fill",
         R"(<path d="M12 2.5L22.5 21H1.5z" fill="currentColor"/><path d="M12 9v5.5" stroke="#fff" stroke-width="2"/><circle cx="12" cy="17.6" r="1.2" fill="#fff" stroke="none"/>)"},
        {"clock", R"(<circle cx="12" cy="12" r="9.5"/><path d="M12 6.5V12l3.5 2.5"/>)"},
        {"keyboard",
         R"(<rect x="1.5" y="5.5" width="21" height="13" rx="2"/><path d="M5 9.5h1M8.5 9.5h1M12 9.5h1M15.5 9.5h1M19 9.5h0M5 12.5h1M8.5 12.5h1M12 12.5h1M15.5 12.5h1M19 12.5h0M7.5 15.5h9"/>)"},
        {"gearshape",
         R"(<path d="M10.3 2.5h3.4l.5 2.6 1.9.8 2.2-1.5 2.4 2.4-1.5 2.2.8 1.9 2.6.5v3.4l-2.6.5-.8 1.9 1.5 2.2-2.4 2.4-2.2-1.5-1.9.8-.5 2.6h-3.4l-.5-2.6-1.9-.8-2.2 1.5-2.4-2.4 1.5-2.2-.8-1.9-2.6-.5v-3.4l2.6-.5.8-1.9-1.5-2.2 2.4-2.4 2.2 1.5 1.9-.8z"/><circle cx="12" cy="12" r="3.3"/>)"},
        {"gearshape.2",
         R"(<path d="M7.6 2.5h2.3l.3 1.7 1.3.6 1.5-1 1.6 1.6-1 1.5.6 1.3 1.7.3v2.3l-1.7.3-.6 1.3 1 1.5-1.6 1.6-1.5-1-1.3.6-.3 1.7H7.6l-.3-1.7-1.3-.6-1.5 1-1.6-1.6 1-1.5-.6-1.3-1.7-.3V8.3l1.7-.3.6-1.3-1-1.5 1.6-1.6 1.5 1 1.3-.6z"/><circle cx="8.75" cy="9.45" r="2.2"/><path d="M16.2 12.8h1.6l.2 1.2.9.4 1-.7 1.1 1.1-.7 1 .4.9 1.2.2v1.6l-1.2.2-.4.9.7 1-1.1 1.1-1-.7-.9.4-.2 1.2h-1.6l-.2-1.2-.9-.4-1 .7-1.1-1.1.7-1-.4-.9-1.2-.2v-1.6l1.2-.2.4-.9-.7-1 1.1-1.1 1 .7.9-.4z"/><circle cx="17" cy="17.8" r="1.5"/>)"},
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
