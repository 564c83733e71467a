// The context's state: targets, styles and the style sheet, text and label placement.
#include "grfxengine/GraphicsContext.h"

#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "grfxengine/StyleSheet.h"

namespace {

// Holds the state that drawing reads: the current target, the current style, the selected sheet
// entry and the font settings. Operations change a stack first and then call SyncTarget or
// SyncStyle, which copy its top into m_target or m_style; the drawing code reads those copies.
// Sheet entries arrive through EntryStyle and reach the stack through ReplaceStyle, so a selection
// changes the top without deepening the stack. Attach comes before text work, since it creates the
// font manager and measures the sample behind the extent estimates.
constexpr int32_t kMaxAntialias = 2;
constexpr int32_t kDefaultAntialias = 1; // "Features\AAMap"
constexpr int8_t kBoldWeight = 5;        // weights above this select the bold face
const char kSampleText[] = "SampLers";
constexpr int32_t kSampleLength = 8;

// Without a store the level is 1. A stored value is limited to 0 to 2, so -3 gives 0 and 7 gives
// 2.
int32_t AntialiasSetting() {
    ConfigStore* store = GetConfigStore();
    const int32_t level = store ? store->GetInt("Features", "AAMap") : kDefaultAntialias;
    if (level <= 0) return 0;
    return level >= kMaxAntialias ? kMaxAntialias : level;
}

int32_t Clamp32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

// The two formulas of the extent table: count characters of a sixteenth of the sample's width per
// size unit, the sample's height scaled by size / 16.
TextSize ComputedExtent(int32_t sampleWidth, int32_t sampleHeight, int32_t size, int32_t count) {
    // The shift by 7 divides by 128, the 8 sample characters times the sample size 16. A sample 72
    // wide and 18 high gives, for 10 characters at size 16, 10 * 72 * 16 >> 7 = 90, and at size 8
    // a height of 18 * 8 >> 4 = 9. The products are formed in 64 bits so that the clamp sees the
    // true value.
    return {Clamp32((int64_t(count) * sampleWidth * size) >> 7), Clamp32((int64_t(sampleHeight) * size) >> 4)};
}

} // namespace

GraphicsContext::GraphicsContext() {
    m_antialias = AntialiasSetting();
    // Marks the table as unfilled; until Attach has run, estimates inside the table return -1 by
    // -1.
    for (auto& row : m_textExtents)
        for (TextSize& extent : row) extent = {-1, -1};
    // The bottom style, so that m_style has a stack element behind it from the start and
    // StyleDepth begins at 1.
    m_styleStack.Append(DrawStyle{});
    SyncStyle();
}

// Surfaces on the target stack are not freed here, as the context does not own them. Attachments
// go last, after the fonts and the scratch surface, so their destructors cannot rely on either.
GraphicsContext::~GraphicsContext() {
    for (void*& block : m_buffers) {
        if (block) ProgramFree(block);
        block = nullptr;
    }
    SetStyleTable(nullptr, nullptr);
    if (m_fontManager) HeapDelete(m_fontManager);
    delete m_scratch;
    DeleteAttachments();
}

// Runs from both Attach and the destructor; clearing the slot keeps the second run from deleting
// the same object again.
void GraphicsContext::DeleteAttachments() {
    for (ContextAttachment*& object : m_attachments) {
        if (object) HeapDelete(object);
        object = nullptr;
    }
}

// Takes ownership: the object replaced is deleted, a null object just empties the slot, and
// setting the same object again keeps it. With a slot out of range nothing is taken and the caller
// still owns the object. One object must not sit in both slots, since each slot deletes its own.
void GraphicsContext::SetAttachment(int32_t slot, ContextAttachment* object) {
    if (slot < 0 || slot >= kAttachmentSlots) return;
    if (m_attachments[slot] && m_attachments[slot] != object) HeapDelete(m_attachments[slot]);
    m_attachments[slot] = object;
}

ContextAttachment* GraphicsContext::Attachment(int32_t slot) const {
    return slot >= 0 && slot < kAttachmentSlots ? m_attachments[slot] : nullptr;
}

// Same ownership rules as SetAttachment, but the block is raw memory released with ProgramFree, so
// no destructor runs for it.
void GraphicsContext::SetBuffer(int32_t slot, void* block) {
    if (slot < 0 || slot >= kAttachmentSlots) return;
    if (m_buffers[slot] && m_buffers[slot] != block) ProgramFree(m_buffers[slot]);
    m_buffers[slot] = block;
}

void* GraphicsContext::Buffer(int32_t slot) const {
    return slot >= 0 && slot < kAttachmentSlots ? m_buffers[slot] : nullptr;
}

// The font manager is created before PushTarget, whose SyncTarget then hands it the surface.
// Targets pushed earlier stay below the new one, and the buffers are kept.
void GraphicsContext::Attach(Surface* surface) {
    DeleteAttachments();
    if (m_fontManager) HeapDelete(m_fontManager);
    m_fontManager = HeapNew<FontManager>(surface);
    if (m_fontManager) {
        // The sample has to be measured at size 16, because the shifts in ComputedExtent assume
        // it. The manager keeps this size until a style or font selection sets another.
        m_fontManager->SetSize(kSampleFontSize);
        TextSize sample;
        m_fontManager->MeasureNarrowText(kSampleText, kSampleLength, &sample);
        m_sampleWidth = sample.width;
        m_sampleHeight = sample.height;
    }
    FillTextExtents();
    PushTarget(surface);
}

void GraphicsContext::FillTextExtents() {
    for (int32_t s = 0; s < kExtentSizes; ++s)
        for (int32_t c = 0; c < kExtentCounts; ++c)
            m_textExtents[s][c] = ComputedExtent(m_sampleWidth, m_sampleHeight, s, c);
}

void GraphicsContext::SyncTarget() {
    // On an empty stack Count() - 1 wraps to the largest unsigned index; the tests of Count()
    // below make the result null and 0 whatever element comes back.
    const TargetEntry& top = m_targetStack.AtOrDefault(m_targetStack.Count() - 1);
    m_target = m_targetStack.Count() ? top.surface : nullptr;
    m_targetTag = m_targetStack.Count() ? top.tag : 0;
    // The font manager holds a target of its own, so text would go to the old surface after a push
    // or pop without this.
    if (m_fontManager) m_fontManager->SetTarget(m_target);
}

void GraphicsContext::PushTarget(Surface* surface) {
    m_targetStack.Append(TargetEntry{surface, 0});
    SyncTarget();
}

// The element is copied out before the stack shrinks, and its surface is handed back undeleted. A
// result of {null, 0} can also come from a pushed null surface; TargetDepth before the call tells
// the two apart.
TargetEntry GraphicsContext::PopTarget() {
    TargetEntry popped{nullptr, 0};
    if (m_targetStack.Count() != 0) {
        popped = m_targetStack[m_targetStack.Count() - 1];
        m_targetStack.SetCount(m_targetStack.Count() - 1);
    }
    SyncTarget();
    return popped;
}

void GraphicsContext::SetStyleTable(StyleTable* table, StyleIndex* index) {
    // References to the new ones first: the same table handed again must not be freed in between.
    if (table) table->AddRef();
    if (index) index->AddRef();
    if (m_styleTable) m_styleTable->Release();
    if (m_styleNames) m_styleNames->Release();
    m_styleTable = table;
    m_styleNames = index;
}

// Styles.

void GraphicsContext::SyncStyle() {
    // m_style is a copy by value, so growth of the stack cannot invalidate a reference obtained
    // from Style().
    const uint32_t n = m_styleStack.Count();
    m_style = n ? m_styleStack[n - 1] : m_styleStack.DefaultItem();
}

void GraphicsContext::PushStyle(const DrawStyle& style) {
    m_styleStack.Append(style);
    SyncStyle();
}

// Restores the style only: the font manager's size, colour and weight and the selected index stay
// as the last selection left them.
void GraphicsContext::PopStyle() {
    if (m_styleStack.Count() != 0) m_styleStack.SetCount(m_styleStack.Count() - 1);
    SyncStyle();
}

void GraphicsContext::ReplaceStyle(const DrawStyle& style) {
    // A copy first: the style given may be the stack's own top.
    const DrawStyle copy = style;
    // PopStyle overwrites m_style through SyncStyle, so a caller that passes Style() depends on
    // the copy as well. On an empty stack the pop does nothing and the depth becomes 1.
    PopStyle();
    PushStyle(copy);
}

void GraphicsContext::TakeFont(const DrawStyle& style) {
    if (m_fontManager == nullptr) return;
    m_fontManager->SetSize(style.fontSize);
    m_fontManager->SetColor(style.textColour);
    // Weight 6 is bold, weight 5 is not.
    m_fontManager->SetBold(style.fontWeight > kBoldWeight);
}

// Writes to out only on success; callers must test the result before they read it.
bool GraphicsContext::EntryStyle(int32_t n, DrawStyle* out) const {
    const StyleEntry* entry = m_styleTable ? m_styleTable->GetEntry(n) : nullptr;
    if (entry == nullptr) return false;
    entry->ToDrawStyle(out);
    return true;
}

int GraphicsContext::SelectStyle(int32_t n, const DrawStyle* style) {
    // Recorded before the lookup, so SelectedStyleIndex reports n even when the sheet has no such
    // entry and the old style stays in force.
    m_styleIndex = n;
    // For n above 0 a given style is ignored: n = 3 takes entry 3, while n = 0 with a style takes
    // that style.
    if (n <= 0 && style != nullptr) {
        // TakeFont runs after ReplaceStyle has changed the stack; the copy gives both the same
        // values even if the pointer leads into the context's own state.
        const DrawStyle given = *style;
        ReplaceStyle(given);
        TakeFont(given);
        return 1;
    }
    DrawStyle entry;
    if (EntryStyle(n, &entry)) {
        ReplaceStyle(entry);
        TakeFont(entry);
    }
    return 1;
}

int GraphicsContext::SelectPen(int32_t n) {
    DrawStyle entry;
    if (!EntryStyle(n, &entry)) return 0;
    // Edits a copy and puts it back through ReplaceStyle, so the stack top and m_style stay equal.
    // The fonts and the selected index are left alone.
    DrawStyle style = m_style;
    style.lineWidth = entry.lineWidth;
    style.lineKind = entry.lineKind;
    style.dashBreak = entry.dashBreak;
    style.dashLength = entry.dashLength;
    style.lineColour = entry.lineColour;
    style.alpha = entry.alpha;
    ReplaceStyle(style);
    return 1;
}

int GraphicsContext::SelectBrush(int32_t n) {
    DrawStyle entry;
    if (!EntryStyle(n, &entry)) return 0;
    DrawStyle style = m_style;
    style.fillColour = entry.fillColour;
    style.extraColour = entry.extraColour;
    style.extraValue = entry.extraValue;
    style.fillKind = entry.fillKind;
    style.cornerRadius = entry.cornerRadius;
    // SelectPen sets alpha too, so the later of the two calls decides: a pen with 128 followed by
    // a brush with 255 draws opaquely.
    style.alpha = entry.alpha;
    style.extraValue2 = entry.extraValue2;
    std::memcpy(style.gradientColours, entry.gradientColours, sizeof style.gradientColours);
    std::memcpy(style.gradientStops, entry.gradientStops, sizeof style.gradientStops);
    ReplaceStyle(style);
    return 1;
}

// Changes the font manager and not the current style. The entry contributes its text colour alone;
// size and weight come from the given style, and with kKeepTextColour the weight stays unchanged
// too.
int GraphicsContext::SelectFont(int32_t n, const DrawStyle* style) {
    DrawStyle entry;
    if (!EntryStyle(n, &entry)) return 0;
    if (m_fontManager == nullptr) return 1;
    m_fontManager->SetColor(entry.textColour);
    if (style != nullptr) {
        m_fontManager->SetSize(style->fontSize);
        if (style->textColour != kKeepTextColour) {
            m_fontManager->SetColor(style->textColour);
            m_fontManager->SetBold(style->fontWeight > kBoldWeight);
        }
    }
    return 1;
}

int GraphicsContext::GetStyle(int32_t n, DrawStyle* out) const {
    if (out == nullptr || n < -1) return 0;
    // Answered from m_style, which may hold pen or brush changes that no sheet entry has.
    if (n == -1) {
        *out = m_style;
        return 1;
    }
    return EntryStyle(n, out) ? 1 : 0;
}

int32_t GraphicsContext::FindStyleIndex(const char* name) const {
    if (m_styleNames == nullptr || name == nullptr) return -1;
    return m_styleNames->FindNarrow(name);
}

int GraphicsContext::SelectStyleByName(const char* name) {
    const int32_t n = FindStyleIndex(name);
    // Selecting -1 would select entry 0: an unknown name leaves the style as it was.
    if (n < 0) return 0;
    return SelectStyle(n, nullptr);
}

// The leading :: reaches the free function; unqualified, the name would find this member, which
// takes no style.
void GraphicsContext::BuildShapeKey(const ShapeSpec& shape, const Rect& rect, char* key, size_t size) const {
    ::BuildShapeKey(m_style, shape, rect, key, size);
}

// Text.

int GraphicsContext::DrawTextAt(const Point& point, const char* text) {
    if (text == nullptr || m_fontManager == nullptr) return 1;
    CWideString wide;
    wide.AssignNarrow(text);
    // The buffer can be null, as for an empty text, and the empty literal then stands in so that
    // the font manager gets a valid pointer.
    m_fontManager->DrawText(&point, nullptr, wide.GetBuffer() ? wide.GetBuffer() : u"", int32_t(wide.GetLength()),
                            true);
    return 1;
}

int GraphicsContext::DrawTextAlongLine(const Point& p1, const Point& p2, const char* text) {
    if (text == nullptr || m_fontManager == nullptr) return 1;
    CWideString wide;
    wide.AssignNarrow(text);
    m_fontManager->DrawTextAlongLine(&p1, &p2, wide.GetBuffer() ? wide.GetBuffer() : u"",
                                     int32_t(wide.GetLength()), true);
    return 1;
}

void GraphicsContext::DrawText(const char16_t* text, const Rect& rect, uint32_t flags, int32_t mode,
                               int32_t maxLines) {
    if (m_fontManager) m_fontManager->LayoutText(text, rect, flags, mode, maxLines);
}

TextSize GraphicsContext::EstimateTextExtent(int32_t size, int32_t count) const {
    // Only sizes and counts inside the table read it: a negative size from a sheet's signed byte is
    // computed like one beyond it.
    if (size >= 0 && size < kExtentSizes && count >= 0 && count < kExtentCounts) return m_textExtents[size][count];
    return ComputedExtent(m_sampleWidth, m_sampleHeight, size, count);
}

// Turns the reference point into the box's top left corner. Halves round up, so an odd pixel goes
// to the left or top: a 41 by 10 box at (100, 50) moves to (79, 40) for anchor 5 and to (79, 45)
// for the centre, which is also the initial anchor 0.
void GraphicsContext::ApplyLabelAnchor(Point* point, const TextSize& extent) const {
    const int32_t w = extent.width, h = extent.height;
    switch (m_labelAnchor) {
    case 1:
        break;
    case 2:
        point->x -= w;
        break;
    case 3:
        point->y -= h;
        break;
    case 4:
        point->x -= w;
        point->y -= h;
        break;
    case 5:
        point->x -= (w + 1) / 2;
        point->y -= h;
        break;
    default:
        point->x -= (w + 1) / 2;
        point->y -= (h + 1) / 2;
        break;
    }
}
