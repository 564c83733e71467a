/*
 * Keeps a drawer's children in one array and runs drawing, hit tests, notifications and saving
 * over it recursively. The array holds the references and its sequence is the drawing order; the
 * name map holds bare pointers into the same children, and the hit list holds array positions.
 * Reordering the array therefore has to be followed by rebuilding the hit list, which SortChildren
 * does, while the name map stays valid. The speech hooks used while drawing are shared by all
 * drawers through one atomic pointer.
 */
#include "map/MapDrawer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "map/MapView.h"
#include "platform/kernel/Clock.h"

namespace {

bool ProgramSpeaking() {
    return DQorUtil::Instance().IsSpeaking();
}
int32_t ProgramPauseMs() {
    return DQorUtil::Instance().MapPauseWhileSpeaking();
}
void ProgramSleep(uint32_t ms) {
    platform::Sleep(ms);
}

const MapSpeechPause kProgramPause = {ProgramSpeaking, ProgramPauseMs, ProgramSleep};
std::atomic<const MapSpeechPause*> g_speechPause{&kProgramPause};

// Copies at most capacity - 1 bytes of text and terminates; the rest of the field is zeroed so that
// records handed out carry nothing from before.
void CopyBounded(char* out, uint32_t capacity, const char* text, uint32_t maxChars) {
    std::memset(out, 0, capacity);
    if (text == nullptr) return;
    // The last byte stays zero as terminator: a 32-byte field asked for 32 characters takes 31.
    // Capacity must be at least 1, since the subtraction is unsigned.
    uint32_t limit = std::min(maxChars, capacity - 1);
    uint32_t n = uint32_t(strnlen(text, limit));
    std::memcpy(out, text, n);
}

// A record's name read only up to its field's end, terminated or not.
CWideString RecordName(const MapLayerRecord& record) {
    CWideString name;
    name.AssignNarrow(record.name, int32_t(strnlen(record.name, MapLayerRecord::kNameBytes)));
    return name;
}

} // namespace

// Only the pointer is kept, so the caller's structure must outlive its installation and any Draw
// that has already loaded it.
void MapDrawer_SetSpeechPause(const MapSpeechPause* pause) {
    g_speechPause.store(pause ? pause : &kProgramPause, std::memory_order_release);
}

MapDrawer::MapDrawer() {
    m_name.AssignNarrow(kRootName);
    m_childrenByName.AllocBuckets();
}

// The name map is emptied first because its pointers dangle once the children are released.
// Clearing the array afterwards drops the slots without a second release, as ChildArray's
// ReleaseElement does nothing.
MapDrawer::~MapDrawer() {
    m_childrenByName.Clear();
    for (uint32_t i = 0; i < m_children.Count(); ++i)
        if (MapDrawer* child = m_children.GetAt(i)) child->Release();
    m_childrenByName.Destroy();
    m_hitList.ResetStorage();
    m_children.Clear();
}

int32_t MapDrawer::AddRef() {
    return ++m_refCount;
}

// Returns the references left. The count starts at 0 on construction, so a drawer belongs to
// nobody until the first AddRef.
int32_t MapDrawer::Release() {
    if (--m_refCount > 0) return m_refCount;
    // The block starts at the most derived drawer, which need not be where this part lies.
    void* block = dynamic_cast<void*>(this);
    // The cast above needs the live object, so it must precede this call. The destructor is
    // virtual and takes the derived parts down too; the memory is then given back separately.
    this->~MapDrawer();
    ProgramFree(block);
    return 0;
}

void MapDrawer::FreeCaches() {
    for (uint32_t i = 0; i < m_children.Count(); ++i)
        if (MapDrawer* child = m_children.GetAt(i)) child->FreeCaches();
}

// Name a drawer before AddChild: the parent files it under the name it has then, and this setter
// does not touch that index.
void MapDrawer::SetName(const char* name) {
    m_name.AssignNarrow(name);
}
void MapDrawer::SetDisplayName(const char* text) {
    m_displayName.AssignNarrow(text);
}
void MapDrawer::SetModule(const char* text) {
    m_module.AssignNarrow(text);
}
void MapDrawer::SetAltName(const char* text) {
    m_altName.AssignNarrow(text);
}

// Unlike the two later passes this one does not look at visibility, so hidden drawers are reached
// as well.
int MapDrawer::BeginDraw() {
    for (uint32_t i = 0; i < m_children.Count(); ++i) {
        MapDrawer* child = m_children.GetAt(i);
        if (TakesPart(child)) child->BeginDraw();
    }
    return 0;
}

int MapDrawer::PrepareDraw(MapContext* context) {
    if (!m_visible) return 0;
    for (uint32_t i = 0; i < m_children.Count(); ++i) {
        MapDrawer* child = m_children.GetAt(i);
        if (TakesPart(child)) child->PrepareDraw(context);
    }
    return 0;
}

int MapDrawer::Draw(MapContext* context) {
    if (!m_visible) return 0;
    // Loaded once, so this loop works with one set of hooks even if another is installed
    // meanwhile.
    const MapSpeechPause* pause = g_speechPause.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < m_children.Count(); ++i) {
        MapDrawer* child = m_children.GetAt(i);
        // Children that will not be drawn are passed over before the pause, so they cost no
        // waiting time.
        if (!child || !child->IsVisible() || !TakesPart(child)) continue;
        // While a message is spoken the drawing yields before each layer, so that the voice keeps the
        // processor it needs.
        if (pause->speaking()) {
            int32_t ms = pause->pauseMs();
            // The test also keeps a negative value from the unsigned cast, where -1 would become a
            // sleep of about 49 days.
            if (ms > 0) pause->sleep(uint32_t(ms));
        }
        child->Draw(context);
    }
    return 0;
}

void MapDrawer::OnStylesChanged() {
    for (uint32_t i = 0; i < m_children.Count(); ++i)
        if (MapDrawer* child = m_children.GetAt(i)) child->OnStylesChanged();
}

int32_t MapDrawer::LoadLabelStyle() const {
    if (m_view == nullptr) return -1;
    CWideString name;
    name.AssignNarrow(kLabelStyleName);
    return m_view->GetStyleIndex(name);
}

void MapDrawer::SetContext(MapContext* context) {
    for (uint32_t i = 0; i < m_children.Count(); ++i)
        if (MapDrawer* child = m_children.GetAt(i)) child->SetContext(context);
}

void MapDrawer::LoadResources(MapContext* context) {
    for (uint32_t i = 0; i < m_children.Count(); ++i)
        if (MapDrawer* child = m_children.GetAt(i)) child->LoadResources(context);
}

void MapDrawer::OnNotify(int32_t code, intptr_t argument) {
    for (uint32_t i = 0; i < m_children.Count(); ++i)
        if (MapDrawer* child = m_children.GetAt(i)) child->OnNotify(code, argument);
}

// The base only hands the call upwards; it ends quietly at a drawer without a parent.
void MapDrawer::NotifyParent(intptr_t a, intptr_t b) {
    if (m_parent) m_parent->NotifyParent(a, b);
}

MapDrawer* MapDrawer::GetRoot() {
    return m_parent ? m_parent->GetRoot() : this;
}

// The reference is taken before the append and given back if that fails, which destroys a child
// nobody else holds. Parent and view are not set here, nor are the children sorted or the hit list
// rebuilt; until SortChildren or RebuildHitList runs, the new child answers no hit test through
// this drawer.
int MapDrawer::AddChild(MapDrawer* child) {
    if (child == nullptr) return 0;
    child->AddRef();
    if (m_children.Append(child) == CPtrArray::kFailed) {
        child->Release();
        return 0;
    }
    m_childrenByName.Insert(child->GetName(), reinterpret_cast<uintptr_t>(child));
    return 0;
}

// Scans the array, so the answer is the current zero-based position and follows every sort. Layer
// records count from 1 instead.
int32_t MapDrawer::FindChildIndex(const char* name) const {
    if (name == nullptr) return -1;
    CWideString key;
    key.AssignNarrow(name);
    for (uint32_t i = 0; i < m_children.Count(); ++i) {
        const MapDrawer* child = m_children.GetAt(i);
        if (child && child->GetName().Equals(key)) return int32_t(i);
    }
    return -1;
}

// Looks up the name under which the child was added. The pointer returned carries no new
// reference.
MapDrawer* MapDrawer::FindChild(const char* name) const {
    if (name == nullptr) return nullptr;
    CWideString key;
    key.AssignNarrow(name);
    const StrHashMap::Node* node = m_childrenByName.Find(key);
    return node ? reinterpret_cast<MapDrawer*>(node->value) : nullptr;
}

// Asks the children in ascending hit order and stops at the first that answers, so a low hit order
// wins over a higher one. The result is that child's position plus 1 (position 4 gives 5), leaving
// 0 to mean a miss. A child's own nonzero result counts only as a yes.
int MapDrawer::HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) {
    if (!m_visible || hit == nullptr) return 0;
    for (uint32_t i = 0; i < m_hitList.Count(); ++i) {
        MapDrawer* child = m_children.GetAt(uint32_t(m_hitList[i].position));
        if (child == nullptr || !child->IsVisible()) continue;
        if (child->HitTest(point, hit, kindMask)) return m_hitList[i].position + 1;
    }
    return 0;
}

// Follows the same order and result as HitTest, but a null hit is handed on to the children.
int MapDrawer::HitTestRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t kindMask,
                           MapHitInfo* hit) {
    if (!m_visible) return 0;
    for (uint32_t i = 0; i < m_hitList.Count(); ++i) {
        MapDrawer* child = m_children.GetAt(uint32_t(m_hitList[i].position));
        if (child == nullptr || !child->IsVisible()) continue;
        if (child->HitTestRect(left, top, right, bottom, kindMask, hit)) return m_hitList[i].position + 1;
    }
    return 0;
}

// All bits of the mask must be present: mask 6 against flags 2 is inactive. Mask 0 is active in
// any view, but without a view nothing is.
bool MapDrawer::IsActiveInView() const {
    return m_view != nullptr && (m_view->DrawFlags() & m_viewMask) == m_viewMask;
}

// Children of equal order keep their present sequence, because the sort is stable.
void MapDrawer::SortChildren() {
    CDynArray<void*>& items = m_children.Items();
    items.SetCapacity(items.Count());
    if (items.Count() >= 2) {
        // The data pointer is taken after the capacity change, which may move the storage.
        void** first = items.Data();
        std::stable_sort(first, first + items.Count(), [](void* a, void* b) {
            // Null slots sort last; they are skipped everywhere.
            if (a == nullptr || b == nullptr) return a != nullptr && b == nullptr;
            return static_cast<MapDrawer*>(a)->GetOrder() < static_cast<MapDrawer*>(b)->GetOrder();
        });
    }
    // The hit list stores positions, which the sort has just made stale.
    RebuildHitList();
}

// A hit order of 0 or below keeps a child out of the list. Hit orders 0, 2, 1 at positions 0, 1, 2
// give the entries (2, 1) and (1, 2).
void MapDrawer::RebuildHitList() {
    m_hitList.SetCount(0);
    for (uint32_t i = 0; i < m_children.Count(); ++i) {
        const MapDrawer* child = m_children.GetAt(i);
        if (child == nullptr) continue;
        int32_t h = child->GetHitOrder();
        if (h > 0) m_hitList.Append(HitEntry{int32_t(i), h});
    }
    m_hitList.SetCapacity(m_hitList.Count());
    if (m_hitList.Count() >= 2) {
        HitEntry* first = m_hitList.Data();
        std::stable_sort(first, first + m_hitList.Count(),
                         [](const HitEntry& a, const HitEntry& b) { return a.hitOrder < b.hitOrder; });
    }
}

// A null slot still yields a full record: its position, not visible, both names empty.
void MapDrawer::DescribeChild(uint32_t position, MapLayerRecord& out, uint32_t nameChars,
                              uint32_t displayChars) const {
    const MapDrawer* child = m_children.GetAt(position);
    out.position = int32_t(position) + 1;
    out.visible = child && child->IsVisible() ? 1 : 0;
    CopyBounded(out.name, MapLayerRecord::kNameBytes, child ? child->GetName().GetNarrowText() : nullptr,
                nameChars);
    CopyBounded(out.displayName, MapLayerRecord::kDisplayNameBytes,
                child ? child->GetDisplayName().GetNarrowText() : nullptr, displayChars);
}

// The count must be exactly one less than the number of children, otherwise the records stay
// untouched. The first record describes the second child and so carries position 2.
int MapDrawer::GetLayerInfoAfterFirst(MapLayerRecord* records, int32_t count) const {
    if (records == nullptr || count != GetChildCount() - 1) return 0;
    for (int32_t i = 0; i < count; ++i) DescribeChild(uint32_t(i) + 1, records[i], 31, 31);
    return 0;
}

int MapDrawer::GetLayerInfo(MapLayerRecord* records, int32_t count) const {
    if (records == nullptr || count <= 0) return 0;
    const int32_t described = std::min(count, GetChildCount());
    for (int32_t i = 0; i < described; ++i)
        DescribeChild(uint32_t(i), records[i], MapLayerRecord::kNameBytes, MapLayerRecord::kDisplayNameBytes);
    // Surplus records are zeroed, so position 0 marks an unused one: with five records for three
    // children, the last two.
    for (int32_t i = described; i < count; ++i) std::memset(&records[i], 0, sizeof(MapLayerRecord));
    return 0;
}

// Records are matched by name and their position field is ignored; the index in the array becomes
// the order. Passing B then A puts B first. The count is checked before anything changes, and
// children no record names keep their old order in the sort.
int MapDrawer::SetLayerInfo(const MapLayerRecord* records, int32_t count) {
    if (count != GetChildCount() || (records == nullptr && count > 0)) return kMapErrorBadCount;
    for (int32_t i = 0; i < count; ++i) {
        CWideString name = RecordName(records[i]);
        const StrHashMap::Node* node = m_childrenByName.Find(name);
        if (node == nullptr) continue;
        auto* child = reinterpret_cast<MapDrawer*>(node->value);
        child->SetOrder(i);
        child->SetVisible(records[i].visible != 0);
    }
    SortChildren();
    return 0;
}

// Records come in hit-test order, while their position field still refers to the drawing order.
int MapDrawer::GetHitInfo(MapLayerRecord* records, int32_t count) const {
    if (records == nullptr || count != GetHitListCount()) return 0;
    for (int32_t i = 0; i < count; ++i)
        DescribeChild(uint32_t(m_hitList[uint32_t(i)].position), records[i], MapLayerRecord::kNameBytes,
                      MapLayerRecord::kDisplayNameBytes);
    return 0;
}

// Rewrites positions in place and leaves each entry's and each child's hit order alone, so the
// arrangement lasts until the next RebuildHitList.
int MapDrawer::SetHitInfo(const MapLayerRecord* records, int32_t count) {
    if (records == nullptr || count != GetHitListCount()) return 0;
    for (int32_t i = 0; i < count; ++i) {
        // A position naming no child leaves the entry as it was.
        const int32_t position = records[i].position - 1;
        if (position < 0 || position >= GetChildCount()) continue;
        m_hitList[uint32_t(i)].position = position;
        if (MapDrawer* child = m_children.GetAt(uint32_t(position))) child->SetVisible(records[i].visible != 0);
    }
    return 0;
}

// Each level composes its path in its own buffer and passes it down as the next prefix: "Map" and
// "Roads" give "Map\Roads".
int MapDrawer::SaveConfig(const char* sectionPrefix) {
    char section[kSectionBytes];
    for (uint32_t i = 0; i < m_children.Count(); ++i) {
        MapDrawer* child = m_children.GetAt(i);
        if (child == nullptr) continue;
        // snprintf cuts an overlong path at the buffer's end.
        std::snprintf(section, sizeof section, "%s\\%s", sectionPrefix ? sectionPrefix : "",
                      child->GetName().GetNarrowText());
        // Saves the place in the array, counted from 1, rather than the child's own order value.
        Config_SetUserInt(section, "Order", int32_t(i) + 1);
        if (!child->GetDisplayName().IsEmpty())
            Config_SetUserString(section, "DisplayName", child->GetDisplayName().GetNarrowText());
        if (!child->GetModule().IsEmpty()) Config_SetUserString(section, "Module", child->GetModule().GetNarrowText());
        if (!child->GetAltName().IsEmpty())
            Config_SetUserString(section, "AltName", child->GetAltName().GetNarrowText());
        Config_SetUserInt(section, "Hide", child->IsVisible() ? 0 : 1);
        if (child->GetHitOrder() > 0) Config_SetUserInt(section, "HitOrder", child->GetHitOrder());
        Rect r;
        // The rectangle is read only when the sprite filled it in. Edges become position and size:
        // left 10 and right 110 are saved as x 10, w 100.
        if (child->IsSprite() && child->GetSpriteRect(&r)) {
            Config_SetUserInt(section, "x", r.left);
            Config_SetUserInt(section, "y", r.top);
            Config_SetUserInt(section, "w", r.right - r.left);
            Config_SetUserInt(section, "h", r.bottom - r.top);
        }
        child->SaveConfig(section);
    }
    return 0;
}
