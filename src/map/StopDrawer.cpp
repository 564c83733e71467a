/*
 * Draws the stops of a trip as flags, with a text at each when the setting asks for it.
 * SetTripStops or SetStops replaces the list that Draw walks; LoadStyles and LoadResources supply
 * the label style and the sky limit it uses. For each stop Draw projects the position, picks a
 * picture, claims a square in the label grid and paints. The text is composed in UTF-16 and
 * converted to UTF-8 just before painting.
 */
#include "map/StopDrawer.h"

#include "config/ConfigStore.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/UtfConversion.h"
#include "grfxengine/FontManager.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "map/LabelGrid.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "trip/CTrip.h"

namespace {

// The length of a field that may lack its terminator.
int32_t FieldLength(const char16_t* text, int32_t units) {
    int32_t n = 0;
    while (n < units && text[n] != 0) ++n;
    return n;
}

// Appends up to the field's end, keeping room for the terminator; the new length.
int32_t Append(char16_t* out, int32_t used, int32_t capacity, const char16_t* text, int32_t units) {
    // The terminator may land at out[capacity], so the buffer must hold capacity + 1 units.
    const int32_t n = FieldLength(text, units);
    for (int32_t i = 0; i < n && used < capacity; ++i) out[used++] = text[i];
    out[used] = 0;
    return used;
}

} // namespace

StopDrawer::~StopDrawer() = default;

int StopDrawer::SetTripStops(const CTrip* trip, bool showStops) {
    // The old list goes first, so a null trip or showStops false leaves nothing to draw.
    m_stops.SetCount(0);
    m_stops.SetCapacity(0);
    if (trip == nullptr || !showStops) return 0;
    for (int32_t i = 0; i < trip->GetStopCount(); ++i)
        if (const TripStop* stop = trip->GetStop(i)) m_stops.Append(stop->stop);
    return 0;
}

void StopDrawer::SetStops(const StopRecord* stops, uint32_t count) {
    m_stops.SetCount(0);
    m_stops.SetCapacity(0);
    for (uint32_t i = 0; stops && i < count; ++i) m_stops.Append(stops[i]);
}

void StopDrawer::LoadStyles() {
    m_labelStyle = LoadLabelStyle();
}

void StopDrawer::LoadResources(MapContext* /*context*/) {
    // Flags above the sky line of a pitched view would float in the sky.
    ImageRef* sky = FindImage(kSkyImage);
    // A quarter is added to the picture's height: 80 pixels give a limit of 100. Without the
    // picture the limit is 0.
    m_topLimit3D = sky ? sky->height * 5 / 4 : 0;
}

ImageRef* StopDrawer::FindImage(const char* name) {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    if (cache == nullptr) return nullptr;
    CWideString wide;
    wide.AssignNarrow(name);
    return cache->GetImage(wide.GetBuffer());
}

int32_t StopDrawer::DisplayStopText() {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(kSettingsSection, kTextKey) : 0;
}

void StopDrawer::PaintImage(MapContext* context, RectPoint at, ImageRef* image) {
    context->DrawImage(at, image, 0, 0);
}

void StopDrawer::PaintText(MapContext* context, RectPoint at, const char* utf8) {
    context->DrawTextAt(at, utf8);
}

int StopDrawer::Draw(MapContext* context) {
    MapView* view = GetView();
    if (context == nullptr || view == nullptr) return 0;
    context->SelectStyle(m_labelStyle, nullptr);
    // Read in each frame, so a changed setting shows at the next drawing.
    const bool withText = DisplayStopText() != 0;
    LabelGrid* grid = GetLabelGrid();
    const uint32_t n = m_stops.Count();
    for (uint32_t i = 0; i < n; ++i) {
        const StopRecord& stop = m_stops.Data()[i];
        const GeoPoint world = {stop.Longitude, stop.Latitude};
        GeoPoint screen;
        if (view->WorldToScreenClipped(&world, 1, &screen, true) == 0) continue;
        // Screen y grows downwards: with a limit of 100 a stop at 99 is skipped and one at 100 is
        // drawn.
        if (context->Is3D() && screen.y < m_topLimit3D) continue;
        // The origin is tested first, so a lone stop gets the origin picture. The position counts
        // in the whole list, hidden stops included.
        const char* name = i == 0 ? kOriginImage : i + 1 == n ? kDestinationImage : kStopImage;
        ImageRef* image = FindImage(name);
        if (image == nullptr) continue;
        // The anchor belongs to the context and is put back after the flag; nothing between may
        // leave the loop pass early.
        const int32_t anchor = context->LabelAnchor();
        context->SetLabelAnchor(kAnchorBottom);
        RectPoint at = {screen.x, screen.y};
        TextSize size;
        size.width = image->width;
        size.height = image->height;
        context->AnchorPoint(&at, size);
        // AnchorPoint has moved the point to the picture's top left corner. At (100, 50) a picture
        // of 32 by 40 has its centre at (116, 70), and the claimed square lies around that,
        // whatever the picture's size.
        const int32_t cx = at.x + image->width / 2, cy = at.y + image->height / 2;
        // Without a grid (a view that draws no labels) there is nothing to collide with.
        const bool claimed =
            grid == nullptr ||
            grid->TryMarkRect(cx - kSquareHalf, cy - kSquareHalf, cx + kSquareHalf, cy + kSquareHalf, false);
        // Show is tested after the claim, so a hidden stop still takes its square from later
        // labels.
        if (claimed && stop.Show) PaintImage(context, at, image);
        context->SetLabelAnchor(anchor);
        // The text depends on neither the claim nor Show, and is drawn from the moved point with
        // the context's former anchor.
        if (withText) DrawStopText(context, stop, at);
    }
    return 0;
}

// The first filled field wins: the name, then the address, then the city with state and zip, as in
// "Springfield, IL, 62701". With all three empty the result is 0 and out is an empty string, even
// if a state or zip is present.
int32_t StopDrawer::ComposeStopText(const StopRecord& stop, char16_t (&out)[kTextUnits + 1]) {
    static const char16_t kSeparator[] = u", ";
    out[0] = 0;
    int32_t n = Append(out, 0, kTextUnits, stop.Name, StopRecord::kNameUnits);
    if (n == 0) n = Append(out, 0, kTextUnits, stop.Address, StopRecord::kAddressUnits);
    if (n == 0 && FieldLength(stop.City, StopRecord::kCityUnits) > 0) {
        n = Append(out, 0, kTextUnits, stop.City, StopRecord::kCityUnits);
        n = Append(out, n, kTextUnits, kSeparator, 2);
        n = Append(out, n, kTextUnits, stop.State, StopRecord::kStateUnits);
        if (FieldLength(stop.Zip, StopRecord::kZipUnits) > 0) {
            n = Append(out, n, kTextUnits, kSeparator, 2);
            n = Append(out, n, kTextUnits, stop.Zip, StopRecord::kZipUnits);
        }
    }
    return n;
}

void StopDrawer::DrawStopText(MapContext* context, const StopRecord& stop, RectPoint at) {
    char16_t text[kTextUnits + 1];
    const int32_t n = ComposeStopText(stop, text);
    if (context == nullptr || n == 0) return;
    // The conversion may fill kTextBytes at most; the extra byte is for the terminator.
    uint8_t bytes[kTextBytes + 1];
    const char16_t* from = text;
    uint8_t* to = bytes;
    // A label longer than the byte limit is cut at a whole character; broken UTF-16 draws nothing.
    const int32_t r = Utf16ToUtf8(&from, text + n, &to, bytes + kTextBytes);
    // Running out of room is not among the rejected results, so a shortened label is still
    // painted.
    if (r == utf::kSourceIllegal || r == utf::kSourceExhausted || to == bytes) return;
    *to = 0;
    PaintText(context, at, reinterpret_cast<const char*>(bytes));
}
