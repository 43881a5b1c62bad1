#include "support/KGDisplayCapturePreset.h"

#include "support/KGDisplaySenderLanguage.h"
#include "support/KGLocalizationStore.h"

#include <charconv>
#include <cstdlib>

namespace lumivane {

namespace {
using P = KGDisplayCapturePreset;

// clang-format off
constexpr KGDisplayCapturePresetValues kTable[] = {
    // size          fps  description            bit rate     key int  dur delay speed  qd  direct min frame time
    {1920, 1080, 30, "1920 × 1080",        20'000'000,  60, 2, 1, false, 3, CMTime::make(1, 30)},
    {1920, 1080, 60, "1920 × 1080 @ 60",   30'000'000,  60, 1, 0, true,  5, CMTime::make(1, 120)},
    {2560, 1440, 30, "2560 × 1440",        36'000'000,  60, 2, 1, false, 3, CMTime::make(1, 30)},
    {2560, 1440, 60, "2560 × 1440 @ 60",   52'000'000,  60, 1, 0, true,  5, CMTime::make(1, 120)},
    {3200, 1800, 60, "3200 × 1800 @ 60",   78'000'000,  60, 1, 0, true,  5, CMTime::make(1, 120)},
    {3840, 2160, 60, "3840 × 2160 @ 60",  105'000'000,  60, 1, 0, true,  5, CMTime::make(1, 120)},
    {4096, 2304, 60, "4096 × 2304 @ 60",  120'000'000,  60, 1, 0, true,  5, CMTime::make(1, 120)},
    {4480, 2520, 60, "4480 × 2520 @ 60",  115'000'000,  60, 1, 0, true,  5, CMTime::make(1, 120)},
    {5120, 2880, 48, "5120 × 2880 @ 48",  120'000'000,  48, 1, 0, true,  5, CMTime::make(1, 96)},
    {5120, 2880, 60, "5120 × 2880 @ 60",  150'000'000,  60, 1, 0, true,  5, CMTime::make(1, 120)},
};

// Presets without a name of their own show their size and rate; the others' names are in the
// language files under "sender.picture." and the preset's id.
constexpr bool kHasPictureName[] = {false, false, true, true, false, true, true, true, true, true};
// clang-format on

size_t indexOf(P preset) {
    return static_cast<size_t>(preset);
}

std::optional<int64_t> wholeDecimal(const char* text) {
    if (!text) return std::nullopt;
    std::string_view view(text);
    if (!view.empty() && view.front() == '+') view.remove_prefix(1);
    // from_chars takes a leading '-' but not '+'; after a '+' another sign is not allowed.
    if (view.empty() || (text[0] == '+' && view.front() == '-')) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
    return value;
}
} // namespace

const KGDisplayCapturePresetValues& values(KGDisplayCapturePreset preset) {
    return kTable[indexOf(preset)];
}

std::string description(KGDisplayCapturePreset preset) {
    return values(preset).description;
}

int64_t queueDepth(KGDisplayCapturePreset preset) {
    if (auto override = wholeDecimal(std::getenv("QD"))) return *override;
    return values(preset).defaultQueueDepth;
}

std::string sizeAndRate(KGDisplayCapturePreset preset) {
    const auto& v = values(preset);
    return std::to_string(v.width) + " × " + std::to_string(v.height) + " @ " +
           std::to_string(v.framesPerSecond);
}

bool hasPictureName(KGDisplayCapturePreset preset) {
    return kHasPictureName[indexOf(preset)];
}

std::string pictureName(KGDisplayCapturePreset preset, KGDisplaySenderLanguage language) {
    if (!hasPictureName(preset)) return sizeAndRate(preset);
    // The pictures are named in English or Chinese only: the receiver, the menus and the console
    // all call a picture by the same name.
    const auto named =
        language == KGDisplaySenderLanguage::chinese ? language : KGDisplaySenderLanguage::english;
    return KGLocalizationStore::shared().string("sender.picture." + std::string(id(preset)), named);
}

std::string detailedTitle(KGDisplayCapturePreset preset, KGDisplaySenderLanguage language) {
    const std::string name = pictureName(preset, language);
    const std::string size = sizeAndRate(preset);
    if (name == size) return name;
    return language == KGDisplaySenderLanguage::chinese ? name + "（" + size + "）"
                                                        : name + " (" + size + ")";
}

} // namespace lumivane
