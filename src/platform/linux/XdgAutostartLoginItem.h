#pragma once
#include "platform/LoginItem.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

// Open at login as an XDG autostart entry: a .desktop file in $XDG_CONFIG_HOME/autostart whose
// Exec line starts this program. Registered means the file exists, is not hidden and points at
// this program; the desktop never asks for approval.
class XdgAutostartLoginItem final : public LoginItem {
public:
    // $XDG_CONFIG_HOME/autostart/lumivane-sender.desktop for the running program.
    XdgAutostartLoginItem();
    XdgAutostartLoginItem(std::filesystem::path file, std::filesystem::path program);

    Status status() override;
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;
    std::filesystem::path program() const override { return program_; }
    const std::filesystem::path& file() const { return file_; }

    static std::filesystem::path defaultFile();
    // The Exec value (as written in the file, string escapes included) that starts `program`
    // with no arguments; absent when the path holds characters the Exec rules cannot quote.
    static std::optional<std::string> execValue(std::string_view program);
    // The program an Exec value starts (its first argument); absent when malformed.
    static std::optional<std::string> programOfExec(std::string_view value);

private:
    std::filesystem::path file_;
    std::filesystem::path program_;
};

} // namespace lumivane
