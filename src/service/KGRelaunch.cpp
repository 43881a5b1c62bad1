#include "service/KGRelaunch.h"

#include "platform/Paths.h"

#include <QProcess>

#include <filesystem>

#include <unistd.h>

namespace lumivane::KGRelaunch {

namespace {
// $1: the process to wait for; $2: the program to start; $3: how many checks to wait.
constexpr const char* kScript =
    "say() { printf 'Lumivane: %s\\n' \"$1\" >&2; "
    "logger -t Lumivane -- \"$1\" >/dev/null 2>&1; return 0; }; "
    "i=0; "
    "while /bin/kill -0 \"$1\" 2>/dev/null; do "
    "if [ \"$i\" -ge \"$3\" ]; then "
    "say \"[permissions] relaunch abandoned: process $1 is still running\"; exit 1; "
    "fi; "
    "sleep 0.2; i=$((i + 1)); "
    "done; "
    "if [ ! -f \"$2\" ] || [ ! -x \"$2\" ]; then "
    "say \"[permissions] relaunch abandoned: the program is gone\"; exit 1; "
    "fi; "
    "exec \"$2\"";

constexpr std::string_view kDeletedSuffix = " (deleted)";
} // namespace

QStringList shellArguments(pid_t pid, const std::string& program, int checks) {
    // After the script comes $0 (the name the shell reports itself by), then $1, $2 and $3.
    return {"-c",
            kScript,
            "lumivane-relaunch",
            QString::number(pid),
            QString::fromStdString(program),
            QString::number(checks)};
}

std::optional<std::string> relaunchTarget(const std::string& path, std::string* error) {
    std::string target = path;
    if (target.ends_with(kDeletedSuffix)) target.resize(target.size() - kDeletedSuffix.size());
    std::error_code ec;
    if (!target.empty() && std::filesystem::is_regular_file(target, ec) &&
        ::access(target.c_str(), X_OK) == 0)
        return target;
    if (error) *error = "no executable program at '" + target + "'";
    return std::nullopt;
}

bool schedule(pid_t pid, const std::string& program, std::string* error) {
    auto target = relaunchTarget(program, error);
    if (!target) return false;
    QProcess process;
    process.setProgram("/bin/sh");
    process.setArguments(shellArguments(pid, *target));
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached()) return true;
    if (error) *error = process.errorString().toStdString();
    return false;
}

std::string ownExecutable() {
    return paths::executable().string();
}

} // namespace lumivane::KGRelaunch
