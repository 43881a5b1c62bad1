#pragma once
// The console's window as the program opens it: the window registry's "advanced" window, holding
// the console's view over `console`, in English.
#include "console/KGDisplaySenderContentView.h"
#include "model/KGConsoleModel.h"
#include "shell/QELWindowRegistry.h"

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

} // namespace lumivane::testkit
