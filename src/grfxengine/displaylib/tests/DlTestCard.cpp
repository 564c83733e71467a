/*
 * Paints from back to front with FillRect and DrawLine, so the order decides what stays visible:
 * the patch hides the crossing of the diagonals, and the frame lies on top.
 */
#include "DlTestSupport.h"

namespace dltest {

void DrawTestCard(DlSurface& surface) {
    const int32_t w = surface.GetWidth(), h = surface.GetHeight();
    static const uint32_t kBars[] = {0x00FFFFFF, 0x0000FFFF, 0x00FFFF00, 0x0000FF00,
                                     0x00FF00FF, 0x000000FF, 0x00FF0000, 0x00000000};
    const int32_t bars = int32_t(sizeof kBars / sizeof kBars[0]);
    for (int32_t i = 0; i < bars; ++i) {
        // Multiplying before dividing spreads the remainder: width 10 gives edges 0, 1, 2, 3, 5,
        // 6, 7, 8, 10.
        Rect bar{i * w / bars, 0, (i + 1) * w / bars, h / 2};
        surface.FillRect(&bar, kBars[i], 0, nullptr);
    }
    for (int32_t x = 0; x < w; ++x) {
        // Runs from 0 to 255 at x = w - 1; a width of 1 divides by 1 instead of 0.
        const uint32_t level = uint32_t(x * 255 / (w > 1 ? w - 1 : 1));
        Rect column{x, h / 2, x + 1, h};
        surface.FillRect(&column, level | level << 8 | level << 16, 0, nullptr);
    }
    surface.DrawLine(0, 0, w - 1, h - 1, 0x000000FF, kDlDrawAntiAlias, nullptr);
    surface.DrawLine(w - 1, 0, 0, h - 1, 0x0000FF00, kDlDrawAntiAlias, nullptr);
    Rect patch{w / 2 - w / 8, h / 2 - h / 8, w / 2 + w / 8, h / 2 + h / 8};
    surface.FillRect(&patch, 0x00FF00FF, 0, nullptr);
    surface.DrawLine(0, 0, w - 1, 0, 0x00FF0000, 0, nullptr);
    surface.DrawLine(0, h - 1, w - 1, h - 1, 0x00FF0000, 0, nullptr);
    surface.DrawLine(0, 0, 0, h - 1, 0x00FF0000, 0, nullptr);
    surface.DrawLine(w - 1, 0, w - 1, h - 1, 0x00FF0000, 0, nullptr);
}

} // namespace dltest
