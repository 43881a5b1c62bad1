#include "service/KGRelaunch.h"

#include "platform/Paths.h"

#include <QProcess>

#include <unistd.h>

namespace lumivane::KGRelaunch {

namespace {
// $1: the process to wait for; $2: the program to start.
constexpr const char* kScript = "i=0; "
                                "while [ \"$i\" -lt 50 ] && /bin/kill -0 \"$1\" 2>/dev/null; do "
                                "sleep 0.2; i=$((i + 1)); "
                                "done; "
                                "exec \"$2\"";
} // namespace

QStringList shellArguments(pid_t pid, const std::string& program) {
    // After the script comes $0 (the name the shell reports itself by), then $1 and $2.
    return {"-c", kScript, "lumivane-relaunch", QString::number(pid), QString::fromStdString(program)};
}

bool schedule(pid_t pid, const std::string& program, std::string* error) {
    QProcess process;
    process.setProgram("/bin/sh");
    process.setArguments(shellArguments(pid, program));
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached()) return true;
    if (error) *error = process.errorString().toStdString();
    return false;
}

std::string ownExecutable() {
    return paths::executable().string();
}

} // namespace lumivane::KGRelaunch
