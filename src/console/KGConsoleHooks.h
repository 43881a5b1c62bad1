#pragma once
#include <functional>

class QWidget;

namespace lumivane {

class KGDisplaySenderService;
class KGDisplaySenderSession;

// What the console opens that lives elsewhere: a session's settings sheet, over the console.
namespace KGConsoleHooks {

using SessionSettings =
    std::function<void(QWidget* parent, KGDisplaySenderService&, KGDisplaySenderSession&)>;
// Settable; unset, the settings button opens nothing.
SessionSettings& openSessionSettings();

} // namespace KGConsoleHooks

} // namespace lumivane
