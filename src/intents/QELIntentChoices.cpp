#include "intents/QELIntentChoices.h"

#include <array>

namespace lumivane::QELIntentChoices {

namespace {

using P = KGDisplayCapturePreset;

// Picture titles are the menu's names of their pictures.
constexpr std::array<QELIntentChoice<P>, 6> kPictures{{
    {"fiveK60", "5K · 60 Hz", "5K · 60 Hz", P::native5k60Experimental},
    {"fiveK48", "5K · 48 Hz", "5K · 48 Hz", P::native5k},
    {"fourPointFiveK60", "4.5K · 60 Hz", "4.5K · 60 Hz", P::native45k60},
    {"fourK60", "4K · 60 Hz", "4K · 60 Hz", P::retina4k60},
    {"smooth4K60", "Smooth · 4K 60", "流畅 · 4K 60", P::crisp2160p60},
    // The 60-frames 1440p picture: the 30-frames one is no longer offered.
    {"standard1440p", "Standard · 1440p", "标准 · 1440p", P::smooth1440p60},
}};

constexpr std::array<QELIntentChoice<QELSound>, 3> kSounds{{
    {"onlyIMac", "Only on the receiver", "只在接收端上", QELSound::onlyIMac},
    {"both", "On both", "两边都有", QELSound::both},
    {"onlyThisMac", "Only on this computer", "只在本机上", QELSound::onlyThisMac},
}};

constexpr std::array<QELIntentChoice<QELDisplayMode>, 2> kDisplayModes{{
    {"extended", "Extend Display", "扩展显示器", QELDisplayMode::extended},
    {"mirror", "Mirror Display", "镜像显示器", QELDisplayMode::mirror},
}};

constexpr std::array<QELIntentChoice<QELInputRole>, 3> kInputs{{
    {"off", "Off", "关", QELInputRole::off},
    {"macControlsIMac", "Control the receiver from this computer", "用本机控制接收端",
     QELInputRole::macControlsIMac},
    {"iMacControlsMac", "Control this computer from the receiver", "用接收端控制本机",
     QELInputRole::iMacControlsMac},
}};

} // namespace

std::span<const QELIntentChoice<P>> pictures() {
    return kPictures;
}
std::span<const QELIntentChoice<QELSound>> sounds() {
    return kSounds;
}
std::span<const QELIntentChoice<QELDisplayMode>> displayModes() {
    return kDisplayModes;
}
std::span<const QELIntentChoice<QELInputRole>> inputs() {
    return kInputs;
}

} // namespace lumivane::QELIntentChoices
