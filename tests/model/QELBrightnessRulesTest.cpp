#include "model/QELBrightnessRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivane {
namespace {

namespace R = QELBrightnessRules;
using Params = std::map<std::string, std::string>;
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(QELBrightnessRules, RequestGrammar) {
    const std::pair<Params, std::optional<R::Request>> cases[] = {
        {{{"level", "50"}}, R::Request::makeLevel(0.5)},
        {{{"level", "12.5"}}, R::Request::makeLevel(0.125)},
        {{{"level", " 50\t"}}, R::Request::makeLevel(0.5)},
        {{{"level", "150"}}, R::Request::makeLevel(1.0)},
        {{{"level", "100"}}, R::Request::makeLevel(1.0)},
        {{{"level", "100.0001"}}, R::Request::makeLevel(1.0)},
        {{{"level", "-20"}}, R::Request::makeLevel(0.0)},
        {{{"level", "0"}}, R::Request::makeLevel(0.0)},
        {{{"level", "-0"}}, R::Request::makeLevel(0.0)},
        {{{"level", "5e1"}}, R::Request::makeLevel(0.5)},
        {{{"level", "+50"}}, R::Request::makeLevel(0.5)},
        {{{"level", "1e-400"}}, R::Request::makeLevel(0.0)},
        {{{"level", "abc"}}, std::nullopt},
        {{{"level", "inf"}}, std::nullopt},
        {{{"level", "nan"}}, std::nullopt},
        {{{"level", "1e999"}}, std::nullopt},
        {{{"level", ""}}, std::nullopt},
        {{{"level", "50\n"}}, std::nullopt},
        {{{"level", "50%"}}, std::nullopt},
        {{{"level", "40"}, {"step", "1"}}, R::Request::makeLevel(0.4)},
        {{{"level", "x"}, {"step", "1"}}, std::nullopt}, // a bad level never falls back
        {{{"step", "1"}}, R::Request::makeStep(1, false)},
        {{{"step", "+1"}}, R::Request::makeStep(1, false)},
        {{{"step", " -1 "}}, R::Request::makeStep(-1, false)},
        {{{"step", "-3"}, {"fine", "yes"}}, R::Request::makeStep(-3, true)},
        {{{"step", "-3"}, {"fine", "ON"}}, R::Request::makeStep(-3, true)},
        {{{"step", "-3"}, {"fine", "TRUE"}}, R::Request::makeStep(-3, true)},
        {{{"step", "-3"}, {"fine", "1"}}, R::Request::makeStep(-3, true)},
        {{{"step", "-3"}, {"fine", " yes"}}, R::Request::makeStep(-3, false)},
        {{{"step", "2"}, {"fine", "0"}}, R::Request::makeStep(2, false)},
        {{{"step", "2"}, {"fine", "no"}}, R::Request::makeStep(2, false)},
        {{{"step", "64"}}, R::Request::makeStep(64, false)},
        {{{"step", "-64"}}, R::Request::makeStep(-64, false)},
        {{{"step", "0"}}, std::nullopt},
        {{{"step", "65"}}, std::nullopt},
        {{{"step", "-65"}}, std::nullopt},
        {{{"step", "-9223372036854775808"}}, std::nullopt},
        {{{"step", "99999999999999999999"}}, std::nullopt},
        {{{"step", "1.5"}}, std::nullopt},
        {{{"step", "+"}}, std::nullopt},
        {{{"step", "++1"}}, R::Request::makeStep(1, false)}, // one "+" goes, then a signed parse
        {{{"step", "+-1"}}, R::Request::makeStep(-1, false)},
        {{{"step", "+ 1"}}, std::nullopt},
        {{{"step", ""}}, std::nullopt},
        {{}, std::nullopt},
        {{{"display", "5"}}, std::nullopt},
        {{{"fine", "yes"}}, std::nullopt},
    };
    for (const auto& [params, expected] : cases) {
        std::string shown;
        for (const auto& [k, v] : params)
            shown += k + "=[" + v + "] ";
        EXPECT_EQ(R::request(params), expected) << shown;
    }
}

TEST(QELBrightnessRules, StepMovesToTheNextGridPoint) {
    struct Case {
        double from;
        bool up;
        bool fine;
        double expected;
    };
    const Case cases[] = {
        {0.5, true, false, 0.5625},
        {0.5, false, false, 0.4375},
        {0.51, true, false, 0.5625},
        {0.51, false, false, 0.5},
        {1.0, true, false, 1.0},
        {0.0, false, false, 0.0},
        {0.5, true, true, 0.515625},
        {0.999999, true, false, 1.0},
        {0.0000001, false, false, 0.0},
        {1.5, true, false, 1.0},
        {1.5, false, false, 0.9375},
        {-0.5, false, false, 0.0},
        {-0.5, true, false, 0.0625},
        {kInf, false, false, 0.9375},
        {kNaN, true, false, 1.0},
        {0.5625 - 1e-9, true, false, 0.625}, // within a millionth of a step counts as on the grid
        {0.5625 + 1e-9, false, false, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(R::step(c.from, c.up, c.fine), c.expected)
            << c.from << (c.up ? " up" : " down") << (c.fine ? " fine" : "");
}

TEST(QELBrightnessRules, LevelAfterRequest) {
    EXPECT_DOUBLE_EQ(R::level(R::Request::makeStep(3, false), 0.5), 0.6875);
    EXPECT_DOUBLE_EQ(R::level(R::Request::makeStep(-20, false), 0.5), 0.0);
    EXPECT_DOUBLE_EQ(R::level(R::Request::makeStep(1, true), kNaN), 1.0);
    EXPECT_DOUBLE_EQ(R::level(R::Request::makeStep(-1, false), 7.0), 0.9375);
    EXPECT_DOUBLE_EQ(R::level(R::Request::makeStep(0, false), 0.3), 0.3);
    EXPECT_DOUBLE_EQ(R::level(R::Request::makeLevel(0.4), 0.9), 0.4);
    EXPECT_DOUBLE_EQ(R::level(R::Request::makeLevel(2), 0.1), 1.0);
    EXPECT_DOUBLE_EQ(R::level(R::Request::makeLevel(kNaN), 0.1), 1.0);
}

TEST(QELBrightnessRules, Segments) {
    EXPECT_EQ(R::segments(1.0), std::vector<double>(16, 1.0));
    EXPECT_EQ(R::segments(0.0), std::vector<double>(16, 0.0));
    EXPECT_EQ(R::segments(-1.0), std::vector<double>(16, 0.0));
    EXPECT_EQ(R::segments(kNaN), std::vector<double>(16, 1.0));
    EXPECT_EQ(R::segments(3.0), std::vector<double>(16, 1.0));
    const auto half = R::segments(0.5);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(half[i], i < 8 ? 1.0 : 0.0) << i;
    const auto some = R::segments(0.53);
    ASSERT_EQ(some.size(), 16u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(some[i], 1.0) << i;
    EXPECT_NEAR(some[8], 0.48, 1e-9);
    for (int i = 9; i < 16; ++i)
        EXPECT_EQ(some[i], 0.0) << i;
}

TEST(QELBrightnessRules, TargetIsTheFirstOwnUnmirroredVirtualDisplay) {
    const R::Display physical{1, 0x10AC, false};
    const R::Display own7{7, 0xEEEE, false};
    const R::Display own9{9, 0xEEEE, false};
    const R::Display mirrored{7, 0xEEEE, true};
    const R::Display stranger{11, 0xEEEE, false};
    EXPECT_EQ(R::target({physical, own9, own7}, {7, 9}), 9u);
    EXPECT_EQ(R::target({stranger, own7}, {7, 9}), 7u);
    EXPECT_EQ(R::target({mirrored}, {7}), std::nullopt);
    EXPECT_EQ(R::target({physical}, {1}), std::nullopt);
    EXPECT_EQ(R::target({own7}, {}), std::nullopt);
    EXPECT_EQ(R::target({}, {7}), std::nullopt);
}

TEST(QELBrightnessRules, AuxKeyDecoding) {
    auto data = [](int code, int state, int repeat) { return (code << 16) | (state << 8) | repeat; };
    EXPECT_EQ(R::auxKey(8, data(2, 0x0A, 0)), (R::AuxKey{R::Key::up, true, false}));
    EXPECT_EQ(R::auxKey(8, data(3, 0x0B, 0)), (R::AuxKey{R::Key::down, false, false}));
    EXPECT_EQ(R::auxKey(8, data(3, 0x0B, 1)), (R::AuxKey{R::Key::down, false, false}));
    EXPECT_EQ(R::auxKey(8, data(2, 0x0A, 1)), (R::AuxKey{R::Key::up, true, true}));
    EXPECT_EQ(R::auxKey(7, data(2, 0x0A, 0)), std::nullopt);
    EXPECT_EQ(R::auxKey(8, data(4, 0x0A, 0)), std::nullopt);
    EXPECT_EQ(R::auxKey(8, data(2, 0x0C, 0)), std::nullopt);
}

} // namespace
} // namespace lumivane
