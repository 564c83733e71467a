// Feeds arbitrary bytes to the getters of the turn data and the guidance map: Turn Distances, Turn
// Instructions (both forms) and the guidance map's size and copy. The first byte picks the text and
// image buffers' size (0, 1, a few bytes or 64) and, in its upper bits, forces each getter's own id; the
// rest is the message, in a block of exactly its size, so a read past it shows. Every text must end
// inside its buffer, and an image copied must be the size the size getter gave.
#include "SdkFuzzInput.h"
#include "msg/MsgRecords.h"
#include "msg/MsgTurnData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    SdkFuzzInput in(data, size);
    const uint32_t bufferSize = in.bufferSize, length = in.length;

    in.ForceId(MSG_ID_TurnDistances);
    double d[5];
    Msg_GetTurnDistances(in.Message(), length, &d[0], &d[1], &d[2], &d[3], &d[4]);

    in.ForceId(MSG_ID_TurnInstructions);
    char t[5][SdkFuzzInput::kMostBufferBytes];
    int16_t v[5];
    Msg_GetTurnInstructionsEx(in.Message(), length, t[0], bufferSize, t[1], bufferSize, t[2], bufferSize,
                              t[3], bufferSize, t[4], bufferSize, &v[0], &v[2], &v[3], &v[1], &v[4]);
    for (int i = 0; i < 5; ++i)
        SdkFuzzCheckEnds(t[i], bufferSize);
    Msg_GetTurnInstructions(in.Message(), length, t[0], bufferSize, nullptr, bufferSize, t[2], 0, t[3],
                            bufferSize, t[4], bufferSize, &v[0]);

    in.ForceId(MSG_ID_GuidanceMap);
    const int32_t imageSize = Msg_GetGuidanceMapSize(in.Message(), length);
    if (imageSize < 0 || (imageSize > 0 && uint32_t(imageSize) > length - 20)) std::abort();
    uint8_t image[SdkFuzzInput::kMostBufferBytes];
    const int32_t copied = Msg_GetGuidanceMap(in.Message(), length, image, bufferSize);
    if (copied != 0 && copied != imageSize) std::abort();
    return 0;
}
