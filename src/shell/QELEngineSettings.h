#pragma once

namespace lumivane {

class KGDisplaySenderService;
class UserDefaults;

// The start-up's two engine settings: the language follows the stored one (english only when
// "english" is stored, chinese otherwise) and display sleep is prevented. Each is set only when it
// differs, so a setting already right runs no change handler.
void alignEngineSettings(KGDisplaySenderService& service, const UserDefaults& defaults);

} // namespace lumivane
