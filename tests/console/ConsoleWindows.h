#pragma once
// The console's window as the program opens it: the window registry's "advanced" window, holding
// the console's view over `console`, in English; and the roads by which a person brings up its
// Permissions window once it is open.
#include "console/KGDisplaySenderContentView.h"
#include "model/KGConsoleModel.h"
#include "shell/QELWindowRegistry.h"

#include <array>
#include <memory>

namespace lumivane::testkit {

inline std::unique_ptr<QELWindowRegistry> consoleWindows(KGConsoleModel& console) {
    auto windows =
        std::make_unique<QELWindowRegistry>([] { return KGDisplaySenderLanguage::english; }, [] {});
    windows->setContent([&console](const std::string& id) -> QWidget* {
        return id == "advanced" ? new KGDisplaySenderContentView(console, {}) : nullptr;
    });
    return windows;
}

struct PermissionsRoad {
    const char* name;
    void (*take)(QELWindowRegistry& windows, KGConsoleModel& console);
};

// The console's window opened again (the status menu's Console, the settings' Open Console), and
// the Permissions asked for from outside the console (the main window's Open Permissions, Check
// Setup), which open the console first as the program does.
inline constexpr std::array<PermissionsRoad, 2> kPermissionsRoads{{
    {"console", [](QELWindowRegistry& windows, KGConsoleModel&) { windows.open("advanced"); }},
    {"permissions",
     [](QELWindowRegistry& windows, KGConsoleModel& console) {
         windows.open("advanced");
         console.showPermissions();
     }},
}};

} // namespace lumivane::testkit
