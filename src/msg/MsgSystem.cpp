#include "msg/MsgSystem.h"

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgCompression.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgExportLog.h"
#include "msg/MsgTracking.h"
#include "msg/SdkCore.h"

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

int32_t Msg_SendAppExit(int32_t exitFlag, int32_t dest) {
    uint8_t m[kAppExitBytes] = {};
    MsgHeader h(MSG_ID_ExitApplication, -1);
    h.Write(m);
    m[16] = exitFlag > 0 ? 1 : 0;
    MessengerPort* messenger = SdkCore::GetMessenger();
    const int32_t result = messenger ? messenger->Send(m, sizeof m, dest) : 0;
    return MsgExportLogged(result, kExportSourceSystem, __LINE__, "Msg_SendAppExit");
}
