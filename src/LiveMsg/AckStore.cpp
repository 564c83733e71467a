/*
 * Keeps private copies of sent messages in an array whose places are reused but never shifted, and
 * decides which of them to send again. Put and Replace build the whole record through Fill before
 * taking the lock, so allocating and restoring do not hold up other threads. The array owns the
 * copies: whoever removes or overwrites a record frees its bytes. ScanAckStore works from outside
 * the class on copies, so no store lock is held while its sink logs or sends.
 */
#include "LiveMsg/AckStore.h"

#include <cstring>

#include "LiveMsg/MsgCompression.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/CHeap.h"
#include "platform/kernel/Clock.h"

namespace {

// Keeps at most 31 characters and zeroes the rest, so the text is ended whatever its length. A
// null text becomes an empty one, and SameIdentity treats null alike, so a record stored with a
// null device id is found again with null.
void CopyIdentity(char (&out)[kAckIdentityBytes], const char* text) {
    std::memset(out, 0, sizeof out);
    if (text) std::strncpy(out, text, sizeof out - 1);
}

bool SameIdentity(const AckRecord& r, const char* screenName, const char* deviceId) {
    return std::strncmp(r.screenName, screenName ? screenName : "", kAckIdentityBytes) == 0 &&
           std::strncmp(r.deviceId, deviceId ? deviceId : "", kAckIdentityBytes) == 0;
}

} // namespace

AckStore::~AckStore() {
    Clear();
}

bool AckStore::Fill(AckRecord& record, const uint8_t* message, uint32_t length, const char* screenName,
                    const char* deviceId, int32_t sequence) {
    // The flags sit in the header, so the length has to be checked before they are read.
    if (message == nullptr || length < kMsgHeaderBytes) return false;
    uint8_t* copy = nullptr;
    uint32_t n = length;
    if (MsgFlags(message) & MSGFLAG_COMPRESSED) {
        n = MsgRestoredLength(message, length);
        if (n == 0) return false;
        copy = static_cast<uint8_t*>(AllocBlock(n, "AckStore", true, false));
        // A restored message must fill exactly the length announced for it; anything else counts
        // as damaged and the copy is dropped.
        if (copy && MsgRestoreInto(message, length, copy, n) != n) {
            ProgramFree(copy);
            return false;
        }
    } else {
        copy = static_cast<uint8_t*>(AllocBlock(n, "AckStore", true, false));
        if (copy) std::memcpy(copy, message, n);
    }
    if (copy == nullptr) return false;
    CopyIdentity(record.screenName, screenName);
    CopyIdentity(record.deviceId, deviceId);
    record.sequence = sequence;
    record.data = copy;
    record.length = n;
    return true;
}

int32_t AckStore::Put(const uint8_t* message, uint32_t length, const char* screenName, const char* deviceId,
                      int32_t sequence) {
    AckRecord record{};
    if (!Fill(record, message, length, screenName, deviceId, sequence)) return -1;
    // Both times start equal, so a new record is neither due for sending nor old.
    record.lastSend = record.firstStored = platform::GetTickCount();
    CLockGuard guard(*this);
    for (uint32_t i = 0; i < m_records.Count(); ++i) {
        if (m_records[i].data == nullptr) {
            m_records[i] = record;
            return int32_t(i);
        }
    }
    // On failure the record never reached the array, so its bytes are still this call's to free.
    if (m_records.Append(record) == CDynArray<AckRecord>::kFailed) {
        ProgramFree(record.data);
        return -1;
    }
    return int32_t(m_records.Count()) - 1;
}

bool AckStore::Replace(int32_t index, const uint8_t* message, uint32_t length, const char* screenName,
                       const char* deviceId, int32_t sequence, uint32_t firstStored) {
    AckRecord record{};
    if (!Fill(record, message, length, screenName, deviceId, sequence)) return false;
    record.lastSend = platform::GetTickCount();
    record.firstStored = firstStored;
    // The index can only be judged under the lock, after the copy is made; a bad index therefore
    // has to free the new copy, and the old record stays as it was.
    CLockGuard guard(*this);
    if (index < 0 || uint32_t(index) >= m_records.Count()) {
        ProgramFree(record.data);
        return false;
    }
    ProgramFree(m_records[uint32_t(index)].data);
    m_records[uint32_t(index)] = record;
    return true;
}

bool AckStore::Remove(int32_t index) {
    CLockGuard guard(*this);
    if (index < 0 || uint32_t(index) >= m_records.Count() || m_records[uint32_t(index)].data == nullptr)
        return false;
    ProgramFree(m_records[uint32_t(index)].data);
    // The place stays in the array with null data, so the indexes of later records hold and the
    // next Put can fill it.
    m_records[uint32_t(index)] = AckRecord{};
    return true;
}

int32_t AckStore::Find(const char* screenName, const char* deviceId, int32_t sequence) {
    CLockGuard guard(*this);
    for (uint32_t i = 0; i < m_records.Count(); ++i) {
        const AckRecord& r = m_records[i];
        if (r.data && r.sequence == sequence && SameIdentity(r, screenName, deviceId)) return int32_t(i);
    }
    return -1;
}

int32_t AckStore::MaxSequence(const char* screenName, const char* deviceId) {
    CLockGuard guard(*this);
    // Starting at -1 means a record with a negative number never counts.
    int32_t best = -1;
    for (uint32_t i = 0; i < m_records.Count(); ++i) {
        const AckRecord& r = m_records[i];
        if (r.data && SameIdentity(r, screenName, deviceId) && r.sequence > best) best = r.sequence;
    }
    return best;
}

uint32_t AckStore::CopyOut(int32_t index, uint8_t* buffer, uint32_t capacity, AckRecord* fields) {
    CLockGuard guard(*this);
    if (index < 0 || uint32_t(index) >= m_records.Count()) return 0;
    const AckRecord& r = m_records[uint32_t(index)];
    if (r.data == nullptr) return 0;
    if (fields) {
        *fields = r;
        // The pointer is withheld because the store may free those bytes as soon as the lock is
        // released.
        fields->data = nullptr;
    }
    // A 40-byte message with a capacity of 16 gives 16 bytes, while the fields still say 40.
    // Without a buffer the result is 0 even though the fields were filled.
    const uint32_t n = r.length < capacity ? r.length : capacity;
    if (buffer && n) std::memcpy(buffer, r.data, n);
    return buffer ? n : 0;
}

uint32_t AckStore::Places() {
    CLockGuard guard(*this);
    return m_records.Count();
}

uint32_t AckStore::Count() {
    CLockGuard guard(*this);
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_records.Count(); ++i)
        if (m_records[i].data) ++n;
    return n;
}

void AckStore::Clear() {
    CLockGuard guard(*this);
    for (uint32_t i = 0; i < m_records.Count(); ++i)
        ProgramFree(m_records[i].data);
    // Indexes handed out earlier name nothing after this.
    m_records.SetCount(0);
}

void ScanAckStore(AckStore& store, uint32_t now, uint32_t resend, uint32_t maximumAge, AckScanSink& sink) {
    // Places do not move, so each record is visited once even when an earlier one goes.
    const uint32_t places = store.Places();
    for (uint32_t i = 0; i < places; ++i) {
        AckRecord r{};
        // Asks for the fields only. An empty place leaves r untouched, so its zero length marks it
        // as one to skip.
        store.CopyOut(int32_t(i), nullptr, 0, &r);
        if (r.length == 0) continue;
        uint8_t* copy = static_cast<uint8_t*>(AllocBlock(r.length, "ScanAckStore", true, false));
        if (copy == nullptr) continue; // skipped for this scan
        // The lock was released since the first call, so the record may have been removed
        // meanwhile; the copy then comes back as 0 bytes and is passed over.
        if (store.CopyOut(int32_t(i), copy, r.length, &r) != r.length) {
            ProgramFree(copy);
            continue;
        }
        // The unsigned difference stays right across a wrap of the tick: stored at 4294967000 and
        // scanned at 200, the age is 496 ms. That same record has a lastSend above now, so it
        // falls to the next branch and only gets a new time.
        if (now - r.firstStored >= maximumAge) {
            sink.LogScan("DelMsg", r, copy, r.length);
            store.Remove(int32_t(i));
        } else if (r.lastSend > now) {
            store.Replace(int32_t(i), copy, r.length, r.screenName, r.deviceId, r.sequence, r.firstStored);
            sink.LogScan("UpdateTS", r, copy, r.length);
        } else if (now - r.lastSend >= resend) {
            // firstStored is passed on unchanged, so sending again does not lengthen a record's
            // life; with a fresh value it would never reach maximumAge.
            store.Replace(int32_t(i), copy, r.length, r.screenName, r.deviceId, r.sequence, r.firstStored);
            sink.LogScan("RsndAckMsg", r, copy, r.length);
            MsgHeader h;
            h.Read(copy, r.length);
            sink.Resend(copy, r.length, h.destination);
        }
        ProgramFree(copy);
    }
}
