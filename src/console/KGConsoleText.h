#pragma once
#include "support/KGDisplaySenderLanguage.h"

#include <QString>

#include <array>
#include <string_view>
#include <vector>

namespace lumivane {

// The engine console's texts: the keyed ones come from the language files in the service's
// language; the fixed ones are chosen here, one per language, in the order of
// KGDisplaySenderLanguage (italian, english, german, french, chinese).
namespace KGConsoleText {

using Choices = std::array<const char*, 5>;

QString keyed(std::string_view key, KGDisplaySenderLanguage language);
QString pick(const Choices& choices, KGDisplaySenderLanguage language);

// Every key the console window and its session cards look up themselves.
const std::vector<std::string_view>& keys();

// The window.
inline constexpr Choices kPermissionsButton{"Permessi", "Permissions", "Berechtigungen", "Autorisations",
                                            "权限"};
inline constexpr Choices kSettingsLink{"Impostazioni", "Settings", "Einstellungen", "Réglages", "设置"};
inline constexpr Choices kInterfacesTitle{"Interfacce locali disponibili", "Available local interfaces",
                                          "Verfügbare lokale Schnittstellen",
                                          "Interfaces locales disponibles", "可用的本机接口"};

// A session card.
inline constexpr Choices kSessionSettings{"Mostra impostazioni", "Session Settings…",
                                          "Einstellungen anzeigen", "Afficher les réglages", "会话设置…"};
inline constexpr Choices kTransportTile{"Trasporto", "Transport", "Transport", "Transport", "传输"};
inline constexpr Choices kReceiverTile{"Receiver", "Receiver", "Empfänger", "Receiver", "接收端"};
inline constexpr Choices kPictureTile{"Modalità", "Picture", "Modus", "Mode", "画面"};
inline constexpr Choices kTelemetryTile{"Telemetria", "Telemetry", "Telemetrie", "Télémétrie", "实时数据"};
inline constexpr Choices kTelemetryStreaming{"Frame in invio", "Frames currently sending",
                                             "Frames werden gesendet", "Images en cours d’envoi",
                                             "正在发送画面"};
inline constexpr Choices kTelemetryIdle{"Nessuno stream attivo", "No active stream", "Kein aktiver Stream",
                                        "Aucun flux actif", "当前没有码流"};
inline constexpr Choices kDetailsHeading{"Sessione monitor", "Session details", "Monitor-Sitzung",
                                         "Moniteur de session", "会话详情"};
inline constexpr Choices kBrightness{"Luminosità", "Brightness", "Helligkeit", "Luminosité", "亮度"};
inline constexpr Choices kVolume{"Volume", "Volume", "Lautstärke", "Volume", "音量"};
// The hints under the levels exist in English and Chinese only.
inline constexpr Choices kLevelsHintBoth{"Adjust them in the tray menu.", "Adjust them in the tray menu.",
                                         "Adjust them in the tray menu.", "Adjust them in the tray menu.",
                                         "在托盘菜单里调。"};
inline constexpr Choices kLevelsHintOne{"Adjust it in the tray menu.", "Adjust it in the tray menu.",
                                        "Adjust it in the tray menu.", "Adjust it in the tray menu.",
                                        "在托盘菜单里调。"};

// The permission assistant.
inline constexpr Choices kAssistantTitle{"Permessi di Lumivane", "Lumivane Permissions",
                                         "Lumivane-Berechtigungen", "Autorisations Lumivane", "Lumivane权限"};
inline constexpr Choices kOpenSettings{"Apri Impostazioni", "Open System Settings", "Einstellungen öffnen",
                                       "Ouvrir les réglages", "打开系统设置"};
inline constexpr Choices kRestart{"Riavvia Lumivane", "Reopen Lumivane", "Lumivane neu starten",
                                  "Redémarrer Lumivane", "重新打开Lumivane"};
inline constexpr Choices kDone{"Fine", "Done", "Fertig", "Terminé", "完成"};

} // namespace KGConsoleText

} // namespace lumivane
