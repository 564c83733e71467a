/*
 * Gives BitmapBase bodies for its polygon, rounded rectangle, arc, line, cap, span and tick-line
 * operations that draw nothing. The arguments are unnamed and ignored, and no pixel or member is
 * touched. Each answer is a constant, so it tells a caller nothing about the coordinates, sizes or
 * colours passed in.
 */
#include "grfxengine/BitmapBase.h"
// The one operation here that answers 1; the rest answer 0, so callers cannot treat the results
// alike.
int BitmapBase::FillPolygon(const Point*, int32_t, int32_t) {
    return 1;
}
int BitmapBase::RoundRect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    return 0;
}
int BitmapBase::FillRoundRect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) {
    return 0;
}
int BitmapBase::Arc(int32_t, int32_t, int32_t, int32_t, float, float, uint32_t) {
    return 0;
}
int BitmapBase::DrawLine(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    return 0;
}
int BitmapBase::DrawLineFx(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    return 0;
}
int BitmapBase::DrawCaps(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    return 0;
}
int BitmapBase::DrawCapsFx(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    return 0;
}
int BitmapBase::DrawVLine(int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    return 0;
}
int BitmapBase::DrawVLineFx(int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
int BitmapBase::DrawHLine(int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    return 0;
}
int BitmapBase::DrawHLineFx(int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
int BitmapBase::VSpan(int32_t, int32_t, int32_t) {
    return 0;
}
int BitmapBase::HSpan(int32_t, int32_t, int32_t) {
    return 0;
}
int BitmapBase::DrawTickLine(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
