/*
 * Creates and destroys contexts by slot number: Create builds the context first and frees it if no
 * slot takes it, while Delete detaches it before destroying it.
 */
#include "geocode/GeoContextList.h"

#include "dqorutil/CHeap.h"

int32_t GeoContextList::Create(const GeoPlaceSources& sources) {
    GeoContext* context = HeapNew<GeoContext>(sources);
    if (context == nullptr) return kNoContext;
    const uint32_t index = AddAtFreeSlot(context);
    if (index == kFailed) {
        HeapDelete(context);
        return kNoContext;
    }
    return int32_t(index);
}

int GeoContextList::Delete(int32_t index) {
    if (index < 0) return 0;
    GeoContext* context = Detach(uint32_t(index));
    if (context == nullptr) return 0;
    HeapDelete(context);
    return 1;
}
