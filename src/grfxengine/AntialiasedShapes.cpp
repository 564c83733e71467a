#include "grfxengine/AntialiasedShapes.h"

#include "grfxengine/PixelFormat.h"

namespace antialias {

template <class F> int FillEllipse(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
template <class F> int FillOval(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
template <class F>
int FillOvalCentred(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
template <class F> int FillDisc(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, bool) {
    return 0;
}
template <class F>
int ThickLine(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}

#define TROVELA_AA_INSTANTIATE(F)                                                                            \
    template int FillEllipse<F>(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, int32_t);     \
    template int FillOval<F>(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, int32_t);        \
    template int FillOvalCentred<F>(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, int32_t); \
    template int FillDisc<F>(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, bool);           \
    template int ThickLine<F>(PixelCursor&, const Rect&, int32_t, int32_t, int32_t, int32_t, int32_t,        \
                              int32_t);
TROVELA_AA_INSTANTIATE(Rgb555)
TROVELA_AA_INSTANTIATE(Rgb565)

} // namespace antialias
