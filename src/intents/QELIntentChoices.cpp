#include "intents/QELIntentChoices.h"

#include "model/QELTexts.h"

#include <array>
#include <vector>

namespace lumivane::QELIntentChoices {

namespace {

using P = KGDisplayCapturePreset;

template <class Value> struct ChoiceKey {
    std::string_view name;
    std::string_view key;
    Value value;
};

// Each case's two titles, read once.
template <class Value, size_t N>
std::vector<QELIntentChoice<Value>> titled(const std::array<ChoiceKey<Value>, N>& keys) {
    const QELTexts english(KGDisplaySenderLanguage::english), chinese(KGDisplaySenderLanguage::chinese);
    std::vector<QELIntentChoice<Value>> out;
    for (const auto& c : keys)
        out.push_back({c.name, c.key, english.utf8(c.key), chinese.utf8(c.key), c.value});
    return out;
}

// Picture titles are the menu's names of their pictures.
constexpr std::array<ChoiceKey<P>, 6> kPictures{{
    {"fiveK60", "intents.choice.picture.five_k60", P::native5k60Experimental},
    {"fiveK48", "intents.choice.picture.five_k48", P::native5k},
    {"fourPointFiveK60", "intents.choice.picture.four_point_five_k60", P::native45k60},
    {"fourK60", "intents.choice.picture.four_k60", P::retina4k60},
    {"smooth4K60", "intents.choice.picture.smooth_4k60", P::crisp2160p60},
    // The 60-frames 1440p picture: the 30-frames one is no longer offered.
    {"standard1440p", "intents.choice.picture.standard_1440p", P::smooth1440p60},
}};

constexpr std::array<ChoiceKey<QELSound>, 3> kSounds{{
    {"onlyIMac", "intents.choice.sound.only_receiver", QELSound::onlyIMac},
    {"both", "intents.choice.sound.both", QELSound::both},
    {"onlyThisMac", "intents.choice.sound.only_this_computer", QELSound::onlyThisMac},
}};

constexpr std::array<ChoiceKey<QELDisplayMode>, 2> kDisplayModes{{
    {"extended", "intents.choice.display_mode.extended", QELDisplayMode::extended},
    {"mirror", "intents.choice.display_mode.mirror", QELDisplayMode::mirror},
}};

// The keyboard-and-mouse titles are the menu's.
constexpr std::array<ChoiceKey<QELInputRole>, 3> kInputs{{
    {"off", "app.input_role.off", QELInputRole::off},
    {"macControlsIMac", "app.input_role.this_computer_controls_receiver", QELInputRole::macControlsIMac},
    {"iMacControlsMac", "app.input_role.receiver_controls_this_computer", QELInputRole::iMacControlsMac},
}};

} // namespace

std::span<const QELIntentChoice<P>> pictures() {
    static const auto all = titled(kPictures);
    return all;
}
std::span<const QELIntentChoice<QELSound>> sounds() {
    static const auto all = titled(kSounds);
    return all;
}
std::span<const QELIntentChoice<QELDisplayMode>> displayModes() {
    static const auto all = titled(kDisplayModes);
    return all;
}
std::span<const QELIntentChoice<QELInputRole>> inputs() {
    static const auto all = titled(kInputs);
    return all;
}

} // namespace lumivane::QELIntentChoices
