// Parses arbitrary bytes as a "Text" (the id forced on every other input, so that the reader runs),
// reads it back with Msg_TextGet into buffers of the size the first byte picks, and reads every button
// and the one past the count. The message lies in a block of exactly its size, so a read past it shows;
// every text must end inside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dqorutil/DQorUtil.h"
#include "msg/MsgText.h"

namespace {

constexpr uint16_t kSizes[] = {0, 1, 3, 64};

void CheckEnds(const char* buffer, uint32_t size) {
    if (size > 0 && std::memchr(buffer, 0, size) == nullptr) std::abort();
}

struct Setup {
    Setup() { DQorUtil::Instance().AddRef(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup* setup = new Setup(); // lives to the end of the process
    (void)setup;
    if (size < 1) return 0;
    const uint16_t bufferSize = kSizes[data[0] % 4];
    const uint32_t length = uint32_t(size - 1);
    std::vector<uint8_t> block(data + 1, data + size);
    if (length >= 4 && (data[0] & 0x10)) msgwire::PutU32(block.data(), MSG_ID_Text);
    const int32_t handle = Msg_TextParse(length ? block.data() : nullptr, length);
    char title[64], body[64];
    int32_t reference = 0, count = 0;
    if (Msg_TextGet(handle, title, bufferSize, body, bufferSize, &reference, &count, nullptr, nullptr) != 1)
        std::abort();
    CheckEnds(title, bufferSize);
    CheckEnds(body, bufferSize);
    if (uint32_t(count) > length / kTextButtonFixedBytes) std::abort();
    std::vector<char> button(kTextButtonBufferBytes);
    for (int32_t i = 0; i < count; ++i) {
        if (TextMsg::GetButton(handle, uint32_t(i), button.data(), uint32_t(button.size()), nullptr, nullptr) != 1)
            std::abort();
        CheckEnds(button.data(), uint32_t(button.size()));
    }
    if (TextMsg::GetButton(handle, uint32_t(count), button.data(), 0, nullptr, nullptr) != 0) std::abort();
    Msg_ParserDelete(handle);
    return 0;
}
