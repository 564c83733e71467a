// Decodes arbitrary bytes as a "POI Search" request, the id forced on every other input so that the reader
// runs. The message lies in a block of exactly its size, so a read past it shows; every text buffer must end
// inside its size.
#include <cstdlib>
#include <vector>

#include "SdkFuzzInput.h"
#include "msg/MsgResultSets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    SdkFuzzInput in(data, size);
    in.ForceId(MSG_ID_PoiSearch);
    const uint32_t nameSize = in.option & 0x20 ? kPoiNameBufferBytes : in.bufferSize;
    std::vector<char> name(nameSize ? nameSize : 1, 0x55);
    int32_t n[7];
    DecodePoiSearchRequest(in.Message(), in.length, nameSize ? name.data() : nullptr, nameSize, &n[0], &n[1],
                           &n[2], &n[3], &n[4], &n[5], &n[6]);
    SdkFuzzCheckEnds(name.data(), nameSize);
    return 0;
}
