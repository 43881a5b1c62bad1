#pragma once

namespace lumivane {

// In builds with the leak checker (the sanitizer builds), keeps every library now loaded mapped to
// the process's end; elsewhere it does nothing. The check runs at exit, after libraries loaded at
// run time were closed: a block such a library keeps in its globals is then held by nothing the
// check can see, and shows as a direct leak from "<unknown module>" that no suppression can name.
// Qt's Wayland platform loads the GL driver to ask whether windows get decorations, and Mesa's
// driver keeps what it learnt of the processor's caches so (on AMD processors that report them).
// Kept mapped, such blocks stay held, as while the library was open; the program's own leaks are
// reported as before.
void keepLoadedModulesForLeakCheck();

// Calls keepLoadedModulesForLeakCheck() when it goes out of scope: declared just after the
// application, it runs before the application, which closes the GL driver, is destroyed.
class ModulesKeptForLeakCheck {
public:
    ModulesKeptForLeakCheck() = default;
    ModulesKeptForLeakCheck(const ModulesKeptForLeakCheck&) = delete;
    ModulesKeptForLeakCheck& operator=(const ModulesKeptForLeakCheck&) = delete;
    ~ModulesKeptForLeakCheck() { keepLoadedModulesForLeakCheck(); }
};

} // namespace lumivane
