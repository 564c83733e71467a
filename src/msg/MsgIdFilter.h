// Which connections a message id may go out on: one 16-bit flag word per id, selected by the id with
// the bits 0xF1000000 cleared (a remainder of 0xFFFF or more has no word and is never allowed).
//   0x04 server connections of no declared kind (the messenger's own search: any server connection)
//   0x08 server connections of kind 8 (friends and messages)
//   0x10 SDK connections
//   0x20 server connections of kind 32 (traffic)
//   0x40 server connections of kind 64 (routes)
// Connection threads, the transmit thread and the settings screens share it under its lock.
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"

constexpr uint32_t kMsgIdFilterWords = 0xFFFF;
constexpr uint16_t kFilterGeneralServer = 0x04;
constexpr uint16_t kFilterServerKind8 = 0x08;
constexpr uint16_t kFilterSdk = 0x10;
constexpr uint16_t kFilterServerKind32 = 0x20;
constexpr uint16_t kFilterServerKind64 = 0x40;

class MsgIdFilter : public CritSectionLock {
public:
    MsgIdFilter();
    ~MsgIdFilter() override;
    MsgIdFilter(const MsgIdFilter&) = delete;
    MsgIdFilter& operator=(const MsgIdFilter&) = delete;

    // The built-in words: 0x04 for every id, the listed ids their own values.
    void Reset();
    // For every id the settings section lists under "Msg0", "Msg1", ... (up to the first 0 or missing
    // key), sets bit 0x04 when enable is true, clears it otherwise; ids beyond the table are skipped.
    void ApplySection(bool enable, const char* section);
    // Type 1 (server): the kind's bit (0x08, 0x20, 0x40 for kinds 8, 32, 64, else 0x04); type 2 (SDK):
    // 0x10; other types never.
    bool Allows(int32_t connectionType, uint32_t connectionKind, uint32_t id);
    // The messenger's own connection search: 0x04 for every server connection, 0x10 for SDK ones.
    bool Accepts(int32_t connectionType, uint32_t id);
    // The word of an id, 0 when it has none (for the settings screens and tests).
    uint16_t Word(uint32_t id);

private:
    bool Test(uint32_t id, uint16_t bit);

    uint16_t* m_words = nullptr;
};
