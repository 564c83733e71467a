#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dqorutil/ClickableWidget.h"
#include "dqorutil/Rect.h"
#include "dqorutil/Rounding.h"

// Found by argument lookup, so they live beside Rect rather than in the anonymous namespace.
static bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

struct FakeWidget {
    uint8_t kind;
};

} // namespace

TEST(Rounding, HalvesGoAwayFromZeroOnBothSides) {
    struct Case {
        double in;
        int32_t out;
    };
    const Case cases[] = {{0.0, 0},          {0.5, 1},           {-0.5, -1}, {1.5, 2},
                          {-1.49, -1},       {2.4999, 2},        {-2.5, -3}, {-7.5, -8},
                          {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundToInt(c.in), c.out) << c.in;
}

TEST(Rounding, ShortKeepsTheLow16Bits) {
    EXPECT_EQ(RoundToShort(40000.0), -25536);
    EXPECT_EQ(RoundToShort(-2.5), -3);
    EXPECT_EQ(RoundToShort(32767.4), 32767);
}

TEST(Rounding, CompareIntsSortsAndWraps) {
    std::vector<int32_t> v{-5, 3, 0};
    std::sort(v.begin(), v.end(), [](int32_t a, int32_t b) { return CompareInts(&a, &b) < 0; });
    EXPECT_EQ(v, (std::vector<int32_t>{-5, 0, 3}));
    const int32_t big = INT32_MAX, small = -1;
    EXPECT_LT(CompareInts(&big, &small), 0) << "values 2^31 apart wrap, as the page heap accepts";
}

TEST(Rect, ExtendBuildsABoundingBoxFromEmpty) {
    Rect r{0, 0, 0, 0};
    r.ExtendToPoint({0, 0});
    EXPECT_EQ(r, (Rect{0, 0, 0, 0})) << "the origin leaves an empty rectangle empty";
    r.ExtendToPoint({5, 7});
    EXPECT_EQ(r, (Rect{5, 7, 5, 7}));
    r.ExtendToPoint({-1, 9});
    EXPECT_EQ(r, (Rect{-1, 7, 5, 9}));
    r.ExtendToPoint({8, -3});
    EXPECT_EQ(r, (Rect{-1, -3, 8, 9}));
}

TEST(Rect, ContainsIncludesEdgesAndNotInverted) {
    const Rect r{0, 0, 10, 10};
    EXPECT_EQ(r.ContainsPoint({10, 10}), 1);
    EXPECT_EQ(r.ContainsPoint({0, 0}), 1);
    EXPECT_EQ(r.ContainsPoint({11, 5}), 0);
    EXPECT_EQ(r.ContainsPoint({5, -1}), 0);
    EXPECT_EQ(r.ContainsPoint({-1, 11}), 0);
    EXPECT_EQ((Rect{10, 0, 0, 10}).ContainsPoint({5, 5}), 0);
}

TEST(Rect, SetWidthAndHeightAnchored) {
    struct Case {
        Rect in;
        int32_t size;
        uint32_t mode;
        bool height;
        Rect out;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, 5, 0, false, {3, 0, 8, 10}},    // centre 5, left RoundToInt(2.5)
        {{-10, 0, 0, 10}, 5, 0, false, {-8, 0, -3, 10}}, // centre -5, left RoundToInt(-7.5)
        {{10, 0, 0, 10}, 4, 1, false, {10, 0, 6, 10}},   // inversion kept
        {{0, 0, 10, 10}, 4, 2, false, {6, 0, 10, 10}},
        {{0, 0, 10, 10}, 4, 3, false, {0, 0, 10, 10}}, // unknown mode
        {{0, 0, 10, 10}, 10, 1, false, {0, 0, 10, 10}},
        {{10, 0, 0, 10}, -10, 0, false, {10, 0, 0, 10}}, // signed extent already -10
        {{0, 0, 10, 10}, 4, 4, true, {0, 0, 10, 4}},
        {{0, 0, 10, 10}, 4, 8, true, {0, 6, 10, 10}},
        {{0, 0, 10, 10}, 4, 1, true, {0, 0, 10, 10}}, // mode 1 is not a height mode
    };
    for (const Case& c : cases) {
        Rect r = c.in;
        if (c.height) {
            r.SetHeightAnchored(c.size, c.mode);
        } else {
            r.SetWidthAnchored(c.size, c.mode);
        }
        EXPECT_EQ(r, c.out) << "size " << c.size << " mode " << c.mode;
    }
}

TEST(Rect, MakeSquareGrowsTheShorterSideAboutTheCentre) {
    struct Case {
        Rect in;
        Rect out;
    };
    const Case cases[] = {
        {{0, 0, 100, 40}, {0, -30, 100, 70}},
        {{0, 0, 40, 100}, {-30, 0, 70, 100}},
        {{0, 0, 50, 50}, {0, 0, 50, 50}},
        {{100, 40, 0, 0}, {100, 70, 0, -30}}, // inverted stays inverted
    };
    for (const Case& c : cases) {
        Rect r = c.in;
        r.MakeSquare();
        EXPECT_EQ(r, c.out);
    }
}

TEST(Rect, ScaleKeepsTheFlaggedEdges) {
    struct Case {
        uint32_t flags;
        Rect out;
    };
    const Case cases[] = {
        {0, {3, 5, 8, 15}},
        {Rect::kKeepLeft | Rect::kKeepTop, {0, 0, 5, 10}},
        {Rect::kKeepRight | Rect::kKeepBottom, {5, 10, 10, 20}},
        {Rect::kKeepLeft | Rect::kKeepRight | Rect::kKeepTop | Rect::kKeepBottom, {0, 0, 5, 10}},
    };
    for (const Case& c : cases) {
        Rect r{0, 0, 10, 20};
        r.Scale(0.5, 0.5, c.flags);
        EXPECT_EQ(r, c.out) << "flags " << c.flags;
    }
    Rect inverted{10, 20, 0, 0};
    inverted.Scale(2.0, 1.0, Rect::kKeepLeft);
    EXPECT_EQ(inverted, (Rect{10, 20, -10, 0}));
}

TEST(Rect, ShortHeightIsAbsolute) {
    EXPECT_EQ((ShortRect{0, 30, 0, 10}).Height(), 20);
    EXPECT_EQ((ShortRect{0, -32768, 0, 32767}).Height(), -1) << "computed in 32 bits, kept in 16";
}

TEST(ClickableWidget, OnlyButtonsAndThumbnails) {
    EXPECT_EQ(AsClickableWidget(static_cast<FakeWidget*>(nullptr)), nullptr);
    for (int kind = 0; kind < 256; ++kind) {
        FakeWidget w{static_cast<uint8_t>(kind)};
        const bool clickable = kind == 1 || kind == 2 || kind == 20;
        EXPECT_EQ(AsClickableWidget(&w), clickable ? &w : nullptr) << kind;
    }
}
