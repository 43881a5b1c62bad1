#pragma once
#include "platform/Clock.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

class UserDefaults;

// The update-check state handed to the status menu, the About window and the settings. No check
// is ever run: the feed and the download page are /dev/null, nothing is fetched, the two keys are
// neither read nor written and `available` stays absent. The slots exist because other parts read
// them. A check would keep its time by `clock`, the one a test moves. Main thread only.
class UpdateCheck final : public QObject {
    Q_OBJECT
public:
    // A release as a feed would describe it.
    struct Release {
        std::string version;
        std::optional<std::string> published;
        std::optional<std::string> notes_en;
        std::optional<std::string> notes_cn;
        std::optional<std::string> download;
        bool operator==(const Release&) const = default;
    };

    // Would load a request's body; the holder never calls it.
    using Fetch = std::function<std::optional<std::vector<uint8_t>>(const QUrl&)>;

    static constexpr const char* kLastCheckKey = "updateLastCheck";
    static constexpr const char* kDismissedKey = "updateDismissedVersion";

    // Stores what it is given; starts, reads and writes nothing.
    explicit UpdateCheck(std::shared_ptr<UserDefaults> defaults, Clock& clock = Clock::system(),
                         Fetch fetch = {});

    const std::optional<Release>& available() const { return available_; }
    const QUrl& endpoint() const { return endpoint_; }
    const std::string lastCheckKey = kLastCheckKey;
    const std::string dismissedKey = kDismissedKey;
    // The slot a periodic check would keep its timer in; nothing fills it, so it stays absent.
    const QTimer* dailyTimer() const { return dailyTimer_.get(); }

    static const QUrl& downloadPage();
    // The program's version ("0" when it has none).
    static std::string currentVersion();

Q_SIGNALS:
    // Would announce a change of `available`, which never comes.
    void availableChanged();

private:
    std::optional<Release> available_;
    QUrl endpoint_;
    std::shared_ptr<UserDefaults> defaults_;
    Clock* clock_;
    Fetch fetch_;
    std::unique_ptr<QTimer> dailyTimer_;
};

// A release from a feed's JSON object: "version" is required, the other keys optional; unknown
// keys are ignored. Throws nlohmann::json's error when "version" is missing or not text.
void from_json(const nlohmann::json& json, UpdateCheck::Release& release);

} // namespace lumivane
