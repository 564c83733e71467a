// Reads arbitrary bytes as an "Address Search" or "Geocode Result Set" page and copies every row's texts out.
// The message lies in a block of exactly its size, so a read past it shows; every text copied out must
// end inside its buffer.
#include <cstdlib>
#include <vector>

#include "SdkFuzzInput.h"
#include "msg/MsgExportText.h"
#include "msg/MsgResultSets.h"

namespace {

void CopyOut(const MsgString& text, uint32_t size) {
    char buffer[SdkFuzzInput::kMostBufferBytes];
    MsgCopyTextOut(text, buffer, size);
    SdkFuzzCheckEnds(buffer, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    SdkFuzzInput in(data, size);
    in.ForceId((in.option & 0x20) ? MSG_ID_GeocodeResultSet : MSG_ID_AddressSearch);
    AddressSearchResult result;
    AddressSearchResult_Read(&result, in.Message(), in.length);
    if (result.rows.Count() > in.length / 34 + 1) std::abort();
    for (uint32_t i = 0; i < result.rows.Count(); ++i)
        for (const MsgString& t : result.rows.GetAt(i)->texts)
            CopyOut(t, in.bufferSize);
    return 0;
}
