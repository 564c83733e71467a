/*
 * Holds the category tree as reference-counted nodes that several trees can share, with
 * copy-on-write for changes. A POICategoryRef owns one count of a node, and its any flag belongs
 * to the reference, not to the node. Detach copies a node that others also hold; the copy has its
 * own list of references but the same child nodes, so a change deep in the tree detaches level by
 * level from the top. A node's type bits come from its base mask unless an active override
 * replaces it. Records, lookups, pruning, merging and icon names build on these rules.
 */
#include "poi/POICategory.h"

#include <algorithm>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/TextCompare.h"
#include "language/Translation.h"
#include "poi/POIImages.h"
#include "poi/POIModule.h"

namespace {

constexpr POIMapLevel kRootLevel = {0, 255};
constexpr const char* kAnyEntryKey = "<Any %s>";
constexpr char16_t kPlaceholder[] = u"%s";
constexpr uint32_t kRecordTextBytes = POICategoryRecord::kTextBytes; // 29 bytes of text and the NUL

struct TypeLevel {
    uint16_t id;
    POIMapLevel pair;
};

// Searched from the front by id, so the order of the rows has no meaning as long as each id
// appears once.
constexpr TypeLevel kTypeLevels[] = {
    {2, {0, 255}},   {6, {1, 60}},    {7, {2, 50}},    {8, {6, 255}},   {110, {6, 255}}, {140, {6, 255}},
    {144, {6, 255}}, {146, {6, 255}}, {1607, {6, 255}}, {2005, {6, 255}}, {9, {1, 64}},  {10, {5, 20}},
    {109, {5, 20}},  {13, {2, 51}},   {16, {3, 42}},   {17, {2, 52}},   {18, {6, 13}},   {20, {6, 14}},
    {22, {3, 41}},   {24, {2, 53}},   {25, {2, 54}},   {26, {3, 43}},   {27, {4, 30}},   {142, {4, 30}},
    {28, {1, 61}},   {34, {1, 62}},   {38, {6, 15}},   {39, {2, 56}},   {40, {5, 22}},   {41, {1, 63}},
    {42, {1, 255}},  {45, {2, 55}},   {49, {2, 57}},   {93, {3, 40}},   {101, {6, 12}},  {102, {5, 23}},
    {119, {5, 21}},  {2002, {6, 10}}, {2003, {6, 10}}, {2004, {6, 10}},
};

// Length first, then the characters: the texts counted as "the same".
bool SameText(const CWideString& a, const CWideString& b) {
    return a.Equals(b);
}

CWideString NarrowText(const char* field, uint32_t width) {
    CWideString text;
    // A field filled to its full width has no NUL, so the length is bounded by the width.
    text.AssignNarrow(field, int32_t(strnlen(field, width)));
    return text;
}

// UTF-8 of the text cut to the field's 29 bytes at a character boundary, NUL-padded.
void ToField(const CWideString& text, char (&field)[kRecordTextBytes]) {
    std::memset(field, 0, sizeof field);
    WideToNarrow(text.GetBuffer(), int32_t(text.GetLength()), field, int32_t(sizeof field));
}

CWideString Joined(const char16_t* a, const CWideString& b, const char16_t* c) {
    CWideString out;
    out.Assign(a);
    out.Append(b);
    out.Append(c);
    return out;
}

} // namespace

// An id outside the table gets level 0, which CollectMapLevels takes as "use the parent's pair".
POIMapLevel POIType_GetMapLevel(uint16_t typeId) {
    for (const TypeLevel& t : kTypeLevels)
        if (t.id == typeId) return t.pair;
    return {0, 0};
}

// ---- POICategoryRef ----

POICategoryRef::POICategoryRef(const POICategoryRef& other) : m_node(other.m_node), m_anyFlag(other.m_anyFlag) {
    // Each reference owns one count, so a copy has to take its own.
    if (m_node) m_node->AddRef();
}

POICategoryRef& POICategoryRef::operator=(const POICategoryRef& other) {
    if (this != &other) Set(other.m_node, other.m_anyFlag);
    return *this;
}

uint16_t POICategoryRef::Id() const {
    // A null reference answers the module root's id, so an id alone does not tell whether there is
    // a node.
    return m_node ? m_node->GetId() : kPOIModuleRootId;
}

void POICategoryRef::Release() {
    POICategory* node = m_node;
    // Cleared before the count is dropped, because the last release deletes the node together with
    // its references to the children.
    m_node = nullptr;
    if (node) node->ReleaseRef();
}

void POICategoryRef::Set(POICategory* node, uint8_t anyFlag) {
    // The new reference first: the node may be the one this reference holds.
    if (node) node->AddRef();
    Release();
    m_node = node;
    m_anyFlag = anyFlag;
}

void POICategoryRef::InitRoot(POICategoryRef& ref) {
    POICategory::Create(ref, kPOITreeRootId, kPOIModuleRootId, CWideString(), CWideString(), kRootLevel, 0);
}

// Shares the module's root node and does not copy it; without a module root the reference becomes
// null.
void POICategoryRef::SetToModuleRoot(POICategoryRef& ref) {
    const POICategoryRef* root = POICategoryTree_GetRoot();
    ref.Set(root ? root->Node() : nullptr, 0);
}

// The step before a change: true means this reference is now the node's only holder. A pointer to
// the node taken earlier may be stale afterwards, so callers fetch it again. False comes from a
// null reference or from lack of memory, and then nothing may be changed.
bool POICategoryRef::Detach(POICategoryRef& ref) {
    if (ref.m_node == nullptr) return false;
    if (ref.m_node->RefCount() <= 1) return true;
    POICategory* copy = ref.m_node->Copy();
    if (copy == nullptr) return false;
    ref.Set(copy, ref.m_anyFlag);
    return true;
}

uint32_t POICategoryRef::GetEntryCount(const POICategoryRef& ref) {
    if (ref.m_node == nullptr) return 0;
    // With the flag set an extra entry comes first: 4 children make 5 entries.
    return ref.m_node->ChildCount() + (ref.m_anyFlag ? 1 : 0);
}

// With the any flag, entry 0 is the any entry and entry 3 is child 2. A null reference or an index
// past the end gives the module root, so callers keep the index below GetEntryCount.
void POICategoryRef::GetEntry(const POICategoryRef& ref, POICategoryRef& out, uint32_t index) {
    if (ref.m_node == nullptr) {
        SetToModuleRoot(out);
        return;
    }
    if (ref.m_anyFlag) {
        if (index == 0) {
            // The tree root uses the shared any node of the module; other nodes get a new one
            // built for them.
            if (ref.m_node->GetId() == kPOITreeRootId) {
                const POICategoryRef* any = POICategoryTree_GetAny();
                out.Set(any ? any->Node() : nullptr, 0);
            } else {
                POICategory::MakeAnyEntry(ref, out);
            }
            return;
        }
        --index;
    }
    if (const POICategoryRef* child = ref.m_node->ChildAt(index)) {
        out = *child;
        return;
    }
    SetToModuleRoot(out);
}

// ---- POICategory: the node ----

POICategory::POICategory(uint16_t id, uint16_t parentId, const CWideString& name, const CWideString& key,
                         POIMapLevel levelRank, int32_t count)
    : m_name(name), m_key(key), m_id(id), m_parentId(parentId), m_count(count), m_level(levelRank.level),
      m_rank(levelRank.rank) {}

void POICategory::ReleaseRef() {
    // fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
    // The memory order lets the deleting thread see what other threads wrote before they let go.
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) HeapDelete(this);
}

int32_t POICategory::GetEffectiveMask() const {
    // An active override replaces the base mask and is not combined with it. The answer then
    // includes the active bit itself.
    return (m_overrideMask & POITypeBits::kOverrideActive) ? m_overrideMask : m_baseMask;
}

CWideString POICategory::TranslatedName() const {
    // Through a copy: the UTF-8 text a string makes is kept in the string, and nodes are read by the
    // screens and the searches at once.
    const CWideString name(m_name);
    return TranslateString(name.GetNarrowText(), 0);
}

// Copies one level: the new node gets its own references, but they point to the same child nodes.
// That raises the children's counts, so a later Detach on one of them copies it in turn.
POICategory* POICategory::Copy() const {
    POICategory* copy = HeapNew<POICategory>(m_id, m_parentId, m_name, m_key, POIMapLevel{m_level, m_rank}, m_count);
    if (copy == nullptr) return nullptr;
    // The constructor does not take the icon key or the masks, so they are carried over here; a
    // copy without them would lose the user's overrides.
    copy->m_iconKey = m_iconKey;
    copy->m_baseMask = m_baseMask;
    copy->m_overrideMask = m_overrideMask;
    for (uint32_t i = 0; i < m_children.Count(); ++i) {
        POICategoryRef* holder = HeapNew<POICategoryRef>(*m_children.GetAt(i));
        if (holder == nullptr || copy->m_children.Append(holder) == CPtrArray::kFailed) {
            HeapDelete(holder);
            // Also gives back the children added so far, so a half-filled copy is never returned.
            HeapDelete(copy);
            return nullptr;
        }
    }
    return copy;
}

void POICategory::Create(POICategoryRef& out, uint16_t id, uint16_t parentId, const CWideString& name,
                         const CWideString& key, POIMapLevel levelRank, int32_t count) {
    POICategory* node = HeapNew<POICategory>(id, parentId, name, key, levelRank, count);
    // When memory runs out the node is null and out becomes a null reference, which callers have
    // to test for.
    out.Set(node, 0);
}

void POICategory::CreateForType(POICategoryRef& out, uint16_t typeId, uint16_t parentId, const CWideString& name,
                                const CWideString& key) {
    Create(out, typeId, parentId, name, key, POIType_GetMapLevel(typeId), 0);
}

void POICategory::CreateFromRecord(POICategoryRef& out, const POICategoryRecord& record) {
    Create(out, record.id, record.parentId, NarrowText(record.name, kRecordTextBytes),
           NarrowText(record.key, kRecordTextBytes), POIMapLevel{record.level, record.rank}, record.count);
    // Written without Detach, because out is the only holder of the new node. No override is set,
    // so the record's mask is the effective one.
    if (out.m_node) out.m_node->m_baseMask = record.typeMask;
}

// ---- lookups ----

bool POICategory::FindById(const POICategoryRef& ref, uint16_t id, POICategoryRef& out, bool oneLevel) {
    // The node itself is tested first, then the tree below it, depth first. With oneLevel the
    // search ends at the direct children. out is left alone when nothing is found.
    const POICategory* node = ref.Node();
    if (node == nullptr) return false;
    if (node->m_id == id) {
        out = ref;
        return true;
    }
    for (uint32_t i = 0; i < node->ChildCount(); ++i) {
        const POICategoryRef* child = node->ChildAt(i);
        if (oneLevel) {
            if (child->Id() == id) {
                out = *child;
                return true;
            }
        } else if (FindById(*child, id, out, false)) {
            return true;
        }
    }
    return false;
}

bool POICategory::FindByName(const POICategoryRef& ref, const CWideString& name, POICategoryRef& out, bool oneLevel) {
    const POICategory* node = ref.Node();
    if (node == nullptr) return false;
    // Compares the stored name, not its translation, and the first match in tree order wins.
    if (SameText(node->m_name, name)) {
        out = ref;
        return true;
    }
    for (uint32_t i = 0; i < node->ChildCount(); ++i) {
        const POICategoryRef* child = node->ChildAt(i);
        if (oneLevel) {
            if (child->Node() && SameText(child->Node()->m_name, name)) {
                out = *child;
                return true;
            }
        } else if (FindByName(*child, name, out, false)) {
            return true;
        }
    }
    return false;
}

// Answers the reference inside the tree and not a copy, so that the caller can change the tree
// through it. It is valid only while the list that holds it is neither changed nor replaced.
POICategoryRef* POICategory::FindNodeById(POICategoryRef& ref, uint16_t id) {
    POICategory* node = ref.Node();
    if (node == nullptr) return nullptr;
    if (node->m_id == id) return &ref;
    for (uint32_t i = 0; i < node->ChildCount(); ++i)
        if (POICategoryRef* found = FindNodeById(*node->m_children.GetAt(i), id)) return found;
    return nullptr;
}

POICategoryRef* POICategory::FindChild(POICategoryRef& ref, const POICategoryRef& other, int32_t* index) {
    // Preset to -1, so that the index is defined on each way out without a match.
    if (index) *index = -1;
    POICategory* node = ref.Node();
    if (node == nullptr || other.IsNull()) return nullptr;
    for (uint32_t i = 0; i < node->ChildCount(); ++i) {
        POICategoryRef* child = node->m_children.GetAt(i);
        // Only the id decides; Merge compares the name, key and mask separately with Equals.
        if (child->Id() == other.Id()) {
            if (index) *index = int32_t(i);
            return child;
        }
    }
    return nullptr;
}

bool POICategory::MatchesType(const POICategoryRef& ref, int32_t bits, bool recursive) {
    const POICategory* node = ref.Node();
    if (node == nullptr) return false;
    // All the bits must be in one node: 6 is not matched by a parent with 2 and a child with 4.
    // Bits of 0 match each node.
    if ((node->GetEffectiveMask() & bits) == bits) return true;
    if (!recursive) return false;
    for (uint32_t i = 0; i < node->ChildCount(); ++i)
        if (MatchesType(*node->ChildAt(i), bits, true)) return true;
    return false;
}

int32_t POICategory::GetCount(const POICategoryRef& ref, bool withSubCategories) {
    const POICategory* node = ref.Node();
    if (node == nullptr) return 0;
    // Counts are kept per node and summed on demand: an own count of 3 with children of 4 and 5
    // gives 12, or 3 without the subcategories.
    int32_t total = node->m_count;
    if (withSubCategories)
        for (uint32_t i = 0; i < node->ChildCount(); ++i)
            total += GetCount(*node->ChildAt(i), true);
    return total;
}

uint16_t POICategory::GetMaxId(const POICategoryRef& ref) {
    const POICategory* node = ref.Node();
    if (node == nullptr) return 0;
    uint16_t most = node->m_id;
    for (uint32_t i = 0; i < node->ChildCount(); ++i)
        most = std::max(most, GetMaxId(*node->ChildAt(i)));
    return most;
}

// Two null references are equal, one null is not. Counts, levels and children are left out, so
// categories that differ only in their places still count as the same.
bool POICategory::Equals(const POICategoryRef& a, const POICategoryRef& b) {
    const POICategory* x = a.Node();
    const POICategory* y = b.Node();
    if (x == nullptr || y == nullptr) return x == y;
    return x->m_id == y->m_id && SameText(x->m_name, y->m_name) && SameText(x->m_key, y->m_key) &&
           x->GetEffectiveMask() == y->GetEffectiveMask();
}

void POICategory::CollectIds(const POICategoryRef& ref, CDynArray<uint16_t>& out) {
    const POICategory* node = ref.Node();
    if (node == nullptr) return;
    // A parent's id comes before those below it. Ids are added to what out already holds.
    out.Append(node->m_id);
    for (uint32_t i = 0; i < node->ChildCount(); ++i)
        CollectIds(*node->ChildAt(i), out);
}

void POICategory::CollectMatchingIds(const POICategoryRef& ref, CDynArray<uint16_t>& out, int32_t bits) {
    const POICategory* node = ref.Node();
    if (node == nullptr) return;
    // The tree root is never listed. A node that does not match is passed over, but its children
    // are still examined.
    if (node->m_id != kPOITreeRootId && (node->GetEffectiveMask() & bits) == bits) out.Append(node->m_id);
    for (uint32_t i = 0; i < node->ChildCount(); ++i)
        CollectMatchingIds(*node->ChildAt(i), out, bits);
}

void POICategory::CollectMapLevels(const POICategoryRef& ref, CDynArray<POIMapLevelEntry>& out,
                                   uint8_t minimumLevel, POIMapLevel inherited) {
    const POICategory* node = ref.Node();
    if (node == nullptr) return;
    // Level 0 means the node has no pair of its own; it then takes the inherited pair and passes
    // it on to its children.
    const POIMapLevel pair = node->m_level != 0 ? POIMapLevel{node->m_level, node->m_rank} : inherited;
    const int32_t mask = node->GetEffectiveMask();
    // Only the node's own count matters here, so a parent without places is left out while its
    // children can still be listed.
    if ((mask & POITypeBits::kDrawn) && node->m_count > 0 && pair.level >= minimumLevel) {
        uint8_t rank = pair.rank;
        // A rank of 42 becomes 41. Ranks 1 and 0 stay, since lowering 0 would wrap to 255.
        if ((mask & POITypeBits::kLowerRank) && rank > 1) --rank;
        out.Append(POIMapLevelEntry{node->m_id, rank});
    }
    for (uint32_t i = 0; i < node->ChildCount(); ++i)
        CollectMapLevels(*node->ChildAt(i), out, minimumLevel, pair);
}

// ---- changes ----

void POICategory::SetName(POICategoryRef& ref, const CWideString& name) {
    if (ref.IsNull() || SameText(ref->m_name, name)) return;
    // Comes after the test for an equal name, so that setting the same name again copies nothing.
    // The order among the siblings is not renewed.
    if (!POICategoryRef::Detach(ref)) return;
    ref->m_name = name;
}

void POICategory::SetKey(POICategoryRef& ref, const CWideString& key) {
    if (ref.IsNull() || SameText(ref->m_key, key)) return;
    ref->m_key = key;
    UpdateIconKeys(ref, CWideString(), true);
}

void POICategory::SetAnyFlag(POICategoryRef& ref, uint8_t value) {
    if (ref.IsNull() || ref.m_anyFlag == value) return;
    // The flag sits in this reference, so it needs no Detach. The children's references sit in the
    // node's list, which others may share, so the node is detached before they change.
    ref.m_anyFlag = value;
    if (ref->ChildCount() == 0 || !POICategoryRef::Detach(ref)) return;
    for (uint32_t i = 0; i < ref->ChildCount(); ++i)
        SetAnyFlag(*ref->m_children.GetAt(i), value);
}

bool POICategory::SetTypeBitsAt(POICategoryRef& ref, int32_t bits, bool on, bool permanent) {
    if (!POICategoryRef::Detach(ref)) return false;
    POICategory* node = ref.Node();
    const int32_t before = node->GetEffectiveMask();
    const bool overrideActive = (node->m_overrideMask & POITypeBits::kOverrideActive) != 0;
    // Switches the bits in the given mask: 2 on in mask 5 gives 7, and 2 off in 7 gives 5.
    auto apply = [&](int32_t& mask) { mask = on ? (mask | bits) : (mask & ~bits); };
    if (permanent) {
        // An active override hides the base mask, so a permanent change goes into both; otherwise
        // it would not show until the override is gone.
        if (overrideActive) apply(node->m_overrideMask);
        apply(node->m_baseMask);
    } else {
        // On needs all the bits and off needs none: with bits 3 and mask 1 neither is fulfilled,
        // so the change is made either way.
        const bool already = on ? (before & bits) == bits : (before & bits) == 0;
        if (!already) {
            // The first override starts from the base mask, so the bits not concerned keep their
            // values.
            if (!overrideActive) node->m_overrideMask = node->m_baseMask | POITypeBits::kOverrideActive;
            apply(node->m_overrideMask);
            // An override that says the same as the base is dropped. With base 3, switching 1 off
            // gives 2 plus the active bit; switching it on again gives 3 and ends the override.
            if ((node->m_overrideMask & ~POITypeBits::kOverrideActive) == node->m_baseMask) ClearOverrides(ref);
        }
    }
    bool changed = node->GetEffectiveMask() != before;
    // The call stands left of the "or", so each child is treated even when a change was already
    // found.
    for (uint32_t i = 0; i < node->ChildCount(); ++i)
        changed = SetTypeBitsAt(*node->m_children.GetAt(i), bits, on, permanent) || changed;
    return changed;
}

bool POICategory::SetTypeBits(POICategoryRef& ref, int32_t bits, bool on, bool permanent) {
    if (ref.IsNull()) return false;
    return SetTypeBitsAt(ref, bits, on, permanent);
}

void POICategory::ClearOverrides(POICategoryRef& ref) {
    POICategory* node = ref.Node();
    if (node == nullptr) return;
    node->m_overrideMask = 0;
    for (uint32_t i = 0; i < node->ChildCount(); ++i)
        ClearOverrides(*node->m_children.GetAt(i));
}

// Each shared node of the subtree is copied before its count is cleared, so other trees keep their
// counts.
void POICategory::ClearCounts(POICategoryRef& ref) {
    if (ref.IsNull() || !POICategoryRef::Detach(ref)) return;
    ref->m_count = 0;
    for (uint32_t i = 0; i < ref->ChildCount(); ++i)
        ClearCounts(*ref->m_children.GetAt(i));
}

// Leaves the node itself in place with its id, name and masks, but with count 0 and no children,
// ready to be filled again.
void POICategory::Clear(POICategoryRef& ref) {
    ClearCounts(ref);
    if (ref.IsNull() || !POICategoryRef::Detach(ref)) return;
    ref->m_children.Clear();
}

void POICategory::AddCount(POICategoryRef& ref, int32_t delta) {
    if (ref.IsNull() || !POICategoryRef::Detach(ref)) return;
    // May be negative. The ancestors need no update, since GetCount adds up the subtree when
    // asked.
    ref->m_count += delta;
}

// Does not look for a child with the same id; Merge does that before it calls.
bool POICategory::InsertChildSorted(POICategoryRef& ref, const POICategoryRef& child) {
    if (ref.IsNull() || child.IsNull()) return false;
    // The new reference shares the child's node, so a whole subtree is inserted without being
    // copied.
    POICategoryRef* holder = HeapNew<POICategoryRef>(child);
    if (holder == nullptr) return false;
    if (!POICategoryRef::Detach(ref)) {
        HeapDelete(holder);
        return false;
    }
    POICategory* node = ref.Node();
    const CWideString name = child->TranslatedName();
    uint32_t at = node->ChildCount();
    for (uint32_t i = 0; i < node->ChildCount(); ++i) {
        // Stops at the first name that comes later, so a new child follows those with an equal
        // name: "Fuel" goes to position 1 between "Bank" and "Hotel".
        if (node->ChildAt(i)->Node()->TranslatedName().Compare(name, false) > 0) {
            at = i;
            break;
        }
    }
    if (node->m_children.Insert(holder, at) == CPtrArray::kFailed) {
        HeapDelete(holder);
        return false;
    }
    // Gives the new child an icon key, inherited where it has no icons of its own. Without force,
    // keys already set stay as they are.
    UpdateIconKeys(ref, node->m_iconKey, false);
    return true;
}

void POICategory::RemoveChildAt(POICategoryRef& ref, uint32_t index) {
    // The index is tested before Detach, so a wrong one does not cause a copy. The removed node
    // lives on while another tree holds it.
    if (ref.IsNull() || index >= ref->ChildCount() || !POICategoryRef::Detach(ref)) return;
    ref->m_children.RemoveAt(index);
}

bool POICategory::RemoveById(POICategoryRef& ref, uint16_t id) {
    if (ref.IsNull()) return false;
    // Direct children come first, and one removal ends the search.
    for (uint32_t i = ref->ChildCount(); i-- > 0;) {
        if (ref->ChildAt(i)->Id() == id) {
            RemoveChildAt(ref, i);
            return true;
        }
    }
    for (uint32_t i = 0; i < ref->ChildCount(); ++i) {
        // Looking below a child does not change it; only a removal there detaches the path to it.
        POICategoryRef probe;
        if (!FindById(*ref->ChildAt(i), id, probe, false)) continue;
        if (!POICategoryRef::Detach(ref)) return false;
        // The child is fetched after Detach, since the list may be a new one by then. A copy keeps
        // the order, so the index still fits.
        return RemoveById(*ref->m_children.GetAt(i), id);
    }
    return false;
}

void POICategory::PruneEmpty(POICategoryRef& ref) {
    if (ref.IsNull()) return;
    // Runs from the end, because a removal moves the later children forward. The whole subtree is
    // counted, so a category without places stays when one below it has some.
    for (uint32_t i = ref->ChildCount(); i-- > 0;)
        if (GetCount(*ref->ChildAt(i), true) == 0) RemoveChildAt(ref, i);
    for (uint32_t i = 0; i < ref->ChildCount(); ++i) {
        // A child without children has nothing to prune, so no copy is made for it.
        if (ref->ChildAt(i)->Node()->ChildCount() == 0) continue;
        if (!POICategoryRef::Detach(ref)) return;
        PruneEmpty(*ref->m_children.GetAt(i));
    }
}

void POICategory::PruneByType(POICategoryRef& ref, int32_t bits) {
    if (ref.IsNull()) return;
    for (uint32_t i = ref->ChildCount(); i-- > 0;)
        if (!MatchesType(*ref->ChildAt(i), bits, true)) RemoveChildAt(ref, i);
    for (uint32_t i = 0; i < ref->ChildCount(); ++i) {
        if (ref->ChildAt(i)->Node()->ChildCount() == 0) continue;
        if (!POICategoryRef::Detach(ref)) return;
        PruneByType(*ref->m_children.GetAt(i), bits);
    }
}

void POICategory::SortByName(POICategoryRef& ref) {
    if (ref.IsNull() || !POICategoryRef::Detach(ref)) return;
    POICategory* node = ref.Node();
    const uint32_t n = node->ChildCount();
    if (n > 1) {
        POICategoryRef** data = node->m_children.Data();
        // Sorts the pointers to the references, so no counts are touched. Equal names keep their
        // order.
        std::stable_sort(data, data + n, [](const POICategoryRef* a, const POICategoryRef* b) {
            const CWideString x = a->Node()->TranslatedName();
            const CWideString y = b->Node()->TranslatedName();
            return CompareWideFoldedCounted(x.GetBuffer(), int32_t(x.GetLength()), y.GetBuffer(),
                                            int32_t(y.GetLength())) < 0;
        });
    }
    for (uint32_t i = 0; i < n; ++i)
        SortByName(*node->m_children.GetAt(i));
}

bool POICategory::Contains(const POICategory* tree, const POICategory* node) {
    if (tree == nullptr) return false;
    // Compares the nodes themselves, not their ids: a copy with the same id does not count.
    if (tree == node) return true;
    for (uint32_t i = 0; i < tree->ChildCount(); ++i)
        if (Contains(tree->ChildAt(i)->Node(), node)) return true;
    return false;
}

// Adds an entry and what lies below it to the tree. An entry that belongs elsewhere is passed to
// the node its parent id names, where the ids agree and the rest runs. False means there is no
// place for it or a category with the same id differs.
bool POICategory::Merge(POICategoryRef& tree, const POICategoryRef& entry) {
    if (tree.IsNull() || entry.IsNull()) return false;
    if (entry->m_parentId != tree->m_id) {
        POICategoryRef* parent = FindNodeById(tree, entry->m_parentId);
        // A parent inside the entry itself would hang the entry below its own subtree.
        if (parent == nullptr || Contains(entry.Node(), parent->Node())) return false;
        return Merge(*parent, entry);
    }
    if (entry->m_id == kPOITreeRootId) return true;
    if (entry->m_id == kPOIModuleRootId) return false;
    int32_t index = -1;
    // A category the tree lacks is taken over whole, with its subtree and counts, so nothing needs
    // to be added up.
    if (FindChild(tree, entry, &index) == nullptr) return InsertChildSorted(tree, entry);
    if (!Equals(*tree->ChildAt(uint32_t(index)), entry)) return false;
    if (!POICategoryRef::Detach(tree)) return false;
    // Fetched again after Detach, because the reference found before may belong to the list of the
    // old node.
    POICategoryRef& child = *tree->m_children.GetAt(uint32_t(index));
    if (!POICategoryRef::Detach(child)) return false;
    const uint32_t entries = POICategoryRef::GetEntryCount(entry);
    for (uint32_t i = 0; i < entries; ++i) {
        POICategoryRef sub;
        POICategoryRef::GetEntry(entry, sub, i);
        // The answers of the sub-entries are not used: one that is refused does not stop the
        // others or the parent.
        Merge(child, sub);
    }
    // Both trees' places are added: 3 here and 4 in the entry make 7.
    AddCount(child, entry->m_count);
    return true;
}

// The counterpart of Merge: takes the entry's counts off again. The category is found by id alone;
// its name and key are not compared.
bool POICategory::Unmerge(POICategoryRef& tree, const POICategoryRef& entry) {
    if (tree.IsNull() || entry.IsNull()) return false;
    if (entry->m_parentId != tree->m_id) {
        POICategoryRef* parent = FindNodeById(tree, entry->m_parentId);
        if (parent == nullptr) return false;
        return Unmerge(*parent, entry);
    }
    if (entry->m_id == kPOITreeRootId) return true;
    if (entry->m_id == kPOIModuleRootId) return false;
    int32_t index = -1;
    if (FindChild(tree, entry, &index) == nullptr) return false;
    if (!POICategoryRef::Detach(tree)) return false;
    POICategoryRef& child = *tree->m_children.GetAt(uint32_t(index));
    AddCount(child, -entry->m_count);
    const uint32_t entries = POICategoryRef::GetEntryCount(entry);
    for (uint32_t i = 0; i < entries; ++i) {
        POICategoryRef sub;
        POICategoryRef::GetEntry(entry, sub, i);
        Unmerge(child, sub);
    }
    // Tested after the sub-entries are gone, so a branch empties from the bottom up. A count of 7
    // less 4 leaves 3 and the category stays; less another 3 it is removed, if nothing is left
    // below it.
    if (child->m_count <= 0 && POICategoryRef::GetEntryCount(child) == 0) RemoveChildAt(tree, uint32_t(index));
    return true;
}

// A category uses its own key when there are icons for it and its parent's icon key otherwise.
// Without force only empty icon keys are worked out, but the children are visited in both cases.
void POICategory::UpdateIconKeys(POICategoryRef& ref, const CWideString& parentIconKey, bool force) {
    if (ref.IsNull()) return;
    if (ref->m_iconKey.IsEmpty() || force) {
        CWideString candidate = parentIconKey;
        // The image lookup is skipped when the key equals the parent's, since the result would be
        // the same.
        if (!SameText(ref->m_key, parentIconKey) && HasOwnIcons(ref->m_key)) candidate = ref->m_key;
        if (!SameText(candidate, ref->m_iconKey) && POICategoryRef::Detach(ref)) ref->m_iconKey = candidate;
    }
    for (uint32_t i = 0; i < ref->ChildCount(); ++i) {
        POICategoryRef& child = *ref->m_children.GetAt(i);
        // A child whose key would stay as it is is not copied just to be visited.
        if (!force && !child->m_iconKey.IsEmpty() && child->ChildCount() == 0) continue;
        if (!POICategoryRef::Detach(ref)) return;
        // Comes after this node's own key is settled, so that the children inherit the new one.
        // The child is fetched again, because Detach may have replaced the list.
        UpdateIconKeys(*ref->m_children.GetAt(i), ref->m_iconKey, force);
    }
}

// ---- records ----

void POICategory::ToRecord(const POICategoryRef& ref, POICategoryRecord& out, bool baseMask) {
    // Cleared first, so a null reference gives a record of zeros.
    out = POICategoryRecord{};
    const POICategory* node = ref.Node();
    if (node == nullptr) return;
    out.id = node->m_id;
    out.parentId = node->m_parentId;
    out.count = node->m_count;
    ToField(node->m_key, out.key);
    ToField(node->m_name, out.name);
    // The effective mask carries an active override into the record; the base mask leaves it out.
    out.typeMask = baseMask ? node->m_baseMask : node->GetEffectiveMask();
    out.level = node->m_level;
    out.rank = node->m_rank;
}

void POICategory::WriteRecords(const POICategoryRef& ref, CDynArray<POICategoryRecord>& out) {
    if (ref.IsNull()) return;
    POICategoryRecord record;
    ToRecord(ref, record, false);
    // A parent is written before its children, so reading the records in order meets each parent
    // first.
    out.Append(record);
    for (uint32_t i = 0; i < ref->ChildCount(); ++i)
        WriteRecords(*ref->ChildAt(i), out);
}

// ---- icons and texts ----

bool POICategory::HasOwnIcons(const CWideString& key) {
    if (key.IsEmpty()) return false;
    return POIImages_HasImage(Joined(u"poi_", key, u"_2d").GetBuffer()) &&
           POIImages_HasImage(Joined(u"poi_", key, u"_3d").GetBuffer());
}

CWideString POICategory::GetListIconName(const CWideString& iconKey) {
    if (iconKey.IsEmpty()) return CWideString();
    CWideString name = Joined(u"cat_poi_", iconKey, u"_2d");
    if (POIImages_HasImage(name.GetBuffer())) return name;
    // The general icon stands in when the category has none for lists; it is not looked up itself.
    name.Assign(u"cat_poi_other_2d");
    return name;
}

void POICategory::GetIconFileName(const CWideString& directory, const CWideString& key, int32_t kind, bool large,
                                  CWideString& out) {
    static constexpr const char16_t* kPrefixes[] = {u"cat_poi_", u"poi_", u"poi_"};
    static constexpr const char16_t* kSuffixes[] = {u"_2d", u"_2d", u"_3d"};
    // The directory is joined as it is, so it must bring its own separator at the end. Kind 2 with
    // key "fuel" and large gives "poi_fuel_3d_vga.png"; an unknown kind leaves out prefix and
    // suffix, as in "fuel.png".
    out = directory;
    const bool known = kind >= 0 && kind <= 2;
    if (known) out.Append(kPrefixes[kind]);
    out.Append(key);
    if (known) out.Append(kSuffixes[kind]);
    if (large) out.Append(u"_vga");
    out.Append(u".png");
}

void POICategory::MakeAnyEntry(const POICategoryRef& ref, POICategoryRef& out) {
    const POICategory* node = ref.Node();
    if (node == nullptr) {
        out.Release();
        return;
    }
    CWideString text = TranslateString(kAnyEntryKey, 0);
    const int32_t at = text.Find(kPlaceholder);
    // Filled in by hand rather than as a format string, so other percent signs in a translation do
    // no harm. In "<Any %s>" the placeholder is at 5: "<Any ", the name and the text from 7 on
    // give "<Any Hotels>". A translation without it is used unchanged.
    if (at >= 0) {
        CWideString filled = text.Mid(0, at);
        filled.Append(node->TranslatedName());
        filled.Append(text.Mid(at + 2));
        text = filled;
    }
    // The entry has the node's id both as its own and as its parent's, so choosing it means the
    // category itself. Its count covers the whole subtree, and it is not added to the tree.
    Create(out, node->m_id, node->m_id, text, node->m_iconKey, POIMapLevel{node->m_level, node->m_rank},
           GetCount(ref, true));
}
