/*
 * Answers whether an image name is known, from the installed look-up or else from a set of names,
 * with both kept in one lazily made object behind its lock.
 */
#include "poi/POIImages.h"

#include "dqorutil/CLock.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"

namespace {

constexpr uint32_t kNamesGrowBy = 16;

struct ImageNames {
    CritSectionLock lock;
    POIImageLookup lookup = nullptr;
    OwnedPtrArray<CWideString> names{kNamesGrowBy};
};

// Never destroyed: icons may be asked for during static destruction.
ImageNames& Names() {
    static ImageNames* names = new ImageNames;
    return *names;
}

} // namespace

void POIImages_SetLookup(POIImageLookup lookup) {
    ImageNames& n = Names();
    CLockGuard hold(n.lock);
    n.lookup = lookup;
}

bool POIImages_HasImage(const char16_t* name) {
    if (name == nullptr || *name == 0) return false;
    ImageNames& n = Names();
    CLockGuard hold(n.lock);
    // An installed look-up decides alone, and the names are not consulted. It runs with the lock
    // held, so another thread's SetLookup waits until it returns.
    if (n.lookup) return n.lookup(name);
    for (uint32_t i = 0; i < n.names.Count(); ++i)
        if (n.names.GetAt(i)->EqualsText(name)) return true;
    return false;
}

void POIImages_AddName(const char16_t* name) {
    if (name == nullptr) return;
    CWideString* copy = HeapNew<CWideString>();
    if (copy == nullptr) return;
    copy->Assign(name);
    ImageNames& n = Names();
    CLockGuard hold(n.lock);
    // The list owns the copy once appended; after a failed append it is still ours to free.
    if (n.names.Append(copy) == CPtrArray::kFailed) HeapDelete(copy);
}

void POIImages_ClearNames() {
    ImageNames& n = Names();
    CLockGuard hold(n.lock);
    n.names.Clear();
}
