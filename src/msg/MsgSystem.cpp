#include "msg/MsgSystem.h"

#include "LiveMsg/MsgCompression.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/CHeap.h"

uint8_t* CompressMessage(uint8_t* message, uint32_t* length) {
    if (message == nullptr || length == nullptr || *length < kMsgHeaderBytes) return nullptr;
    const uint32_t size = kMsgCompressedPrefixBytes + MsgCompressCapacity(*length);
    uint8_t* copy = static_cast<uint8_t*>(AllocBlock(size, "CompressMessage", true, false));
    if (copy == nullptr) return nullptr;
    const uint32_t packed = MsgCompressInto(message, *length, copy, size);
    if (packed == 0) {
        MsgSetFlags(message, uint8_t(MsgFlags(message) | MSGFLAG_NOT_COMPRESSIBLE));
        ProgramFree(copy);
        return nullptr;
    }
    *length = packed;
    return copy;
}

uint8_t* DecompressMessage(const uint8_t* message, uint32_t* length) {
    if (length == nullptr) return nullptr;
    const uint32_t plain = MsgRestoredLength(message, *length);
    if (plain == 0) {
        *length = 0;
        return nullptr;
    }
    uint8_t* copy = static_cast<uint8_t*>(AllocBlock(plain, "DecompressMessage", true, false));
    if (copy == nullptr || MsgRestoreInto(message, *length, copy, plain) != plain) {
        ProgramFree(copy);
        *length = 0;
        return nullptr;
    }
    *length = plain;
    return copy;
}
