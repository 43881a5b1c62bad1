// Shortcut texts, Qt's modifier flags as bits, the modifier-key table and the one JSON form of
// shortcuts and bindings.
#include "session/KGInputBinding.h"
#include "session/KGInputBindingEngine.h"
#include "session/KGKeyCodeNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace lumivane;
using json = nlohmann::json;

TEST(InputShortcut, DisplayStringPutsModifiersInFixedOrderBeforeTheKeyName) {
    const std::pair<KGInputShortcut, std::string> cases[] = {
        {{40, 15}, "⌃⌥⇧⌘K"}, {{49, 0}, "Space"}, {{40, 9}, "⌃⌘K"},   {{200, 0}, "key200"},
        {{57, 0}, "key57"},  {{122, 4}, "⇧F1"},  {{42, 2}, "⌥\\"},   {{29, 0}, "0"},
        {{50, 0}, "`"},      {{123, 8}, "⌘←"},   {{111, 1}, "⌃F12"}, {{65535, 0}, "key65535"},
    };
    for (const auto& [shortcut, text] : cases)
        EXPECT_EQ(shortcut.displayString(), text) << shortcut.keyCode << "/" << shortcut.modifiers;
}

TEST(InputShortcut, EveryOneOfTheSeventyThreeKeysHasItsOwnName) {
    std::set<std::string> names;
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const std::string name = KGKeyCodeNames::name(static_cast<uint16_t>(code));
        if (name != "key" + std::to_string(code)) names.insert(name);
    }
    EXPECT_EQ(names.size(), 73u);
}

TEST(InputShortcut, ModifiersFromQtKeepOnlyControlAltShiftAndMeta) {
    const std::pair<Qt::KeyboardModifiers, uint32_t> cases[] = {
        {Qt::NoModifier, 0},
        {Qt::KeypadModifier | Qt::GroupSwitchModifier, 0}, // like Caps Lock: not a shortcut's modifier
        {Qt::ShiftModifier | Qt::MetaModifier, 12},
        {Qt::ControlModifier, 1},
        {Qt::AltModifier, 2},
        {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier | Qt::KeypadModifier,
         15},
    };
    for (const auto& [flags, bits] : cases)
        EXPECT_EQ(KGInputShortcut::modifiersFrom(flags), bits) << flags.toInt();
}

TEST(InputBindingEngine, ModifierBitOfEachModifierKeyAndNoneForTheRest) {
    const std::pair<uint16_t, std::optional<uint32_t>> cases[] = {
        {54, 8},
        {55, 8},
        {56, 4},
        {60, 4},
        {58, 2},
        {61, 2},
        {59, 1},
        {62, 1},
        {57, std::nullopt},
        {63, std::nullopt},
        {0, std::nullopt},
        {40, std::nullopt},
    };
    for (const auto& [code, bit] : cases)
        EXPECT_EQ(KGInputBindingEngine::modifierBit(code), bit) << code;
}

TEST(InputBinding, RoundTripKeepsEveryFieldAndWritesTheIdUpperCase) {
    const auto binding = KGInputBinding::make({12, 9}, {13, 4294967295u}, false);
    EXPECT_NE(binding.id, KGInputBinding::make({12, 9}, {13, 8}).id);
    const json written = binding;
    EXPECT_EQ(written.get<KGInputBinding>(), binding);

    auto lower = written;
    lower["id"] = "0f8fad5b-d9cb-469f-a165-70867728950e";
    EXPECT_EQ(lower.get<KGInputBinding>().id, "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(json(lower.get<KGInputBinding>())["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
}

TEST(InputBinding, RecordsWithAMissingWrongOrOutOfRangeValueAreRefused) {
    const json good = json::parse(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E",
        "trigger":{"keyCode":12,"modifiers":9},"action":{"keyCode":13,"modifiers":8},"enabled":true,
        "other":"ignored"})");
    ASSERT_NO_THROW(good.get<KGInputBinding>());
    // The same numbers put in by code are signed integers, and still read.
    json built = good;
    built["trigger"] = json{{"keyCode", 12}, {"modifiers", 9}};
    EXPECT_EQ(built.get<KGInputBinding>().trigger, (KGInputShortcut{12, 9}));

    const std::pair<const char*, std::function<void(json&)>> cases[] = {
        {"no enabled", [](json& j) { j.erase("enabled"); }},
        {"no id", [](json& j) { j.erase("id"); }},
        {"no modifiers", [](json& j) { j["action"].erase("modifiers"); }},
        {"id not a UUID", [](json& j) { j["id"] = "0F8FAD5B-D9CB-469F-A165-70867728950"; }},
        {"key code past 65535", [](json& j) { j["trigger"]["keyCode"] = 65536; }},
        {"negative key code", [](json& j) { j["trigger"]["keyCode"] = -1; }},
        {"modifiers past 32 bits", [](json& j) { j["trigger"]["modifiers"] = 4294967296ull; }},
        {"key code as text", [](json& j) { j["action"]["keyCode"] = "13"; }},
        {"fractional key code", [](json& j) { j["action"]["keyCode"] = 13.5; }},
        {"enabled as a number", [](json& j) { j["enabled"] = 1; }},
        {"trigger not an object", [](json& j) { j["trigger"] = 12; }},
    };
    for (const auto& [name, spoil] : cases) {
        json record = good;
        spoil(record);
        EXPECT_THROW(record.get<KGInputBinding>(), json::exception) << name;
    }
}
