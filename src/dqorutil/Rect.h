// Integer rectangles. Nothing here requires left <= right or top <= bottom: resizing keeps an
// inverted rectangle inverted, and callers rely on that for mirrored drawing areas.
#pragma once

#include <cstdint>

struct RectPoint {
    int32_t x;
    int32_t y;
};

struct Rect {
    // Anchor flags of the resizing operations; with neither bit of a pair the centre stays put, with
    // both the left (top) edge wins.
    static constexpr uint32_t kKeepLeft = 1;
    static constexpr uint32_t kKeepRight = 2;
    static constexpr uint32_t kKeepTop = 4;
    static constexpr uint32_t kKeepBottom = 8;
    // Modes of SetWidthAnchored / SetHeightAnchored.
    static constexpr uint32_t kAnchorCentre = 0;

    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    // Grows the rectangle to include p. An all-zero rectangle is empty and becomes the point itself,
    // so a bounding box is built by extending {0, 0, 0, 0} point by point.
    Rect& ExtendToPoint(RectPoint p);
    // 1 when p lies inside or on an edge, else 0; an inverted rectangle contains nothing.
    int32_t ContainsPoint(RectPoint p) const;
    // Scales the absolute extents by the factors, keeping the edges the flags name.
    void Scale(double fx, double fy, uint32_t flags);
    void SetSizeAnchored(int32_t width, int32_t height, uint32_t flags);
    // mode: kAnchorCentre, kKeepLeft or kKeepRight; any other mode leaves the rectangle alone.
    void SetWidthAnchored(int32_t width, uint32_t mode);
    // mode: kAnchorCentre, kKeepTop or kKeepBottom; any other mode leaves the rectangle alone.
    void SetHeightAnchored(int32_t height, uint32_t mode);
    // The shorter side takes the length of the longer one, about the same centre (a tie widens the
    // width to itself, changing nothing).
    void MakeSquare();
};

struct ShortRect {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;

    int16_t Height() const;
};
