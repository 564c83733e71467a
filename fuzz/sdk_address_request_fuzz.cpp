// Decodes arbitrary bytes as an "Address Search" request, the id forced on every other input so that the
// reader runs. The message lies in a block of exactly its size, so a read past it shows; every text buffer
// must end inside its size.
#include <cstdlib>
#include <vector>

#include "SdkFuzzInput.h"
#include "msg/MsgResultSets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    SdkFuzzInput in(data, size);
    in.ForceId(MSG_ID_AddressSearch);
    const uint32_t b = in.bufferSize;
    char t[5][SdkFuzzInput::kMostBufferBytes];
    int32_t type = 0, n[7];
    DecodeAddressSearchRequest(in.Message(), in.length, &type, t[0], b, t[1], b, t[2], b, t[3], b, t[4], b,
                               &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6]);
    for (auto& text : t)
        SdkFuzzCheckEnds(text, b);
    return 0;
}
