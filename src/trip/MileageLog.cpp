/*
 * Adds up driven miles in one record per day, country and state, and mirrors them to a file that
 * is read at construction and written back whole. AddDistance builds a record from a maneuver,
 * AddRecord merges it into m_records, and SaveWhenDue writes at intervals. The reading side works
 * on m_month, a copy filtered by reportDate: SelectMonth or ListStates must run before
 * RecordsOfState and StateTotal, which take the selection as it stands. m_changed marks that copy
 * stale, m_unsaved marks the file stale, and m_refused blocks writing.
 */
#include "trip/MileageLog.h"

#include <cmath>
#include <cstring>

#include "config/ConfigFileIo.h"
#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridBytes.h"
#include "platform/kernel/Clock.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/TripDirections.h"

namespace {

constexpr double kKilometresPerMile = 1.609344;
// Header offsets of miles.dat.
constexpr size_t kGrowByAt = 1;
// Fields are packed without padding, so the default record runs from 14 to the header's end at 50.
constexpr size_t kAllocationAt = 5;
constexpr size_t kCountAt = 6;
constexpr size_t kCapacityAt = 10;
// The largest file a sound header can describe.
constexpr uint64_t kMaxFileBytes =
    MileageLog::kHeaderBytes + uint64_t(MileageLog::kMaxCapacity) * MileageLog::kRecordBytes;

// Low word first: 1.0 is stored as 0 followed by 0x3FF00000. Copying the bits avoids reading the
// bytes through a double pointer.
double LoadDouble(const uint8_t* p) {
    const uint64_t bits = uint64_t(LoadU32(p)) | uint64_t(LoadU32(p + 4)) << 32;
    double v = 0.0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
void StoreDouble(uint8_t* p, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    StoreU32(p, uint32_t(bits));
    StoreU32(p + 4, uint32_t(bits >> 32));
}

// Read field by field because the file's record is 36 bytes, while alignment of the doubles can
// make the struct larger. Offsets must match WriteRecord.
MileageRecord ReadRecord(const uint8_t* p) {
    MileageRecord r;
    r.year = LoadU16(p);
    r.month = LoadU16(p + 2);
    r.day = LoadU16(p + 4);
    r.country = LoadU16(p + 6);
    r.state = LoadU16(p + 8);
    r.reserved = LoadU16(p + 10);
    r.toll = LoadDouble(p + 12);
    r.other = LoadDouble(p + 20);
    r.ferry = LoadDouble(p + 28);
    return r;
}

void WriteRecord(uint8_t* p, const MileageRecord& r) {
    StoreU16(p, r.year);
    StoreU16(p + 2, r.month);
    StoreU16(p + 4, r.day);
    StoreU16(p + 6, r.country);
    StoreU16(p + 8, r.state);
    StoreU16(p + 10, r.reserved);
    StoreDouble(p + 12, r.toll);
    StoreDouble(p + 20, r.other);
    StoreDouble(p + 28, r.ferry);
}

// A stored distance that is no number (a damaged file) counts as none.
double Finite(double miles) {
    return std::isfinite(miles) ? miles : 0.0;
}

// False without a settings store that names the folder: the file would land in whatever folder the
// process runs in.
bool FilePath(CWideString* path) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || !store->GetDirectoryString(MileageLog::kDirectoryKey, *path, true)) return false;
    path->Append(MileageLog::kFileName);
    return true;
}

} // namespace

MileageLog::MileageLog() {
    GetClockLocalTimeFields(&reportDate);
    // Starts the save interval now, so the first distance does not trigger a write at once.
    m_lastSaveMs = platform::GetTickCount();
    Load();
}

MileageLog::~MileageLog() {
    Save();
}

// The key of a record; distances and the reserved field take no part.
bool MileageLog::SamePlaceAndDay(const MileageRecord& a, const MileageRecord& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.country == b.country && a.state == b.state;
}

// An index past the end gives null, which lets AddRecord pass kNoRecord while the log has no
// current record.
const MileageRecord* MileageLog::Record(uint32_t index) const {
    return index < m_records.Count() ? &m_records.Data()[index] : nullptr;
}

void MileageLog::AddDistance(double miles, int32_t tripId, int32_t maneuverIndex) {
    // The finite test is needed besides the comparison, since NaN <= 0.0 is false.
    if (!std::isfinite(miles) || miles <= 0.0) return;
    TripManager* manager = Trip_PeekManager();
    CTrip* trip = manager ? manager->GetTrip(tripId) : nullptr;
    const TripDirections* directions = trip ? trip->Directions() : nullptr;
    const Maneuver* maneuver = directions ? directions->Maneuvers().Get(maneuverIndex) : nullptr;
    // One test covers every missing link of the chain above.
    if (maneuver == nullptr) return;
    // The date is taken at each call, so miles reported after midnight open a new day's record.
    CalendarTime now{};
    GetClockLocalTimeFields(&now);
    MileageRecord r;
    r.year = now.year;
    r.month = now.month;
    r.day = now.day;
    r.country = uint16_t(maneuver->country);
    r.state = uint16_t(maneuver->state);
    // Exactly one distance is set, and a ferry that also charges a toll counts as ferry.
    if (maneuver->roadClass == Maneuver::kFerryClass)
        r.ferry = miles;
    else if (maneuver->toll)
        r.toll = miles;
    else
        r.other = miles;
    AddRecord(r);
}

void MileageLog::AddRecord(const MileageRecord& record) {
    m_changed = 1;
    m_unsaved = true;
    // Driving again makes the log worth more than a file it could not read.
    m_refused = false;
    // Successive distances tend to share day and place, so the record used last is tried before
    // the linear search.
    uint32_t found = m_current;
    const MileageRecord* current = Record(m_current);
    if (current == nullptr || !SamePlaceAndDay(*current, record)) found = FindRecord(record);
    if (found == kNoRecord) {
        if (m_records.Append(&record, 1) != 0) m_current = m_records.Count() - 1;
    } else {
        MileageRecord& r = m_records.Data()[found];
        // Cleaning the old value too lets a damaged record recover: NaN plus 2.5 becomes 2.5
        // instead of staying NaN.
        r.toll = Finite(r.toll) + Finite(record.toll);
        r.other = Finite(r.other) + Finite(record.other);
        r.ferry = Finite(r.ferry) + Finite(record.ferry);
        m_current = found;
    }
    SaveWhenDue();
}

void MileageLog::SaveWhenDue() {
    const uint32_t now = platform::GetTickCount();
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFF000 to 0x0000E000 is
    // 61440 ms, which is due.
    if (m_unsaved && now - m_lastSaveMs >= kSaveEveryMs) Save();
}

// The current index must go with the records it points into. m_changed needs no touch, because an
// empty selection is rebuilt anyway.
void MileageLog::Clear() {
    m_records.ResetStorage();
    m_month.ResetStorage();
    m_current = kNoRecord;
}

void MileageLog::DeleteAll() {
    CWideString path;
    CFileSystem* fs = GetFileSystem();
    if (fs && FilePath(&path)) fs->DeleteFile(path.GetBuffer());
    Clear();
    // Lifting the refusal lets the next Save write again; with no records that is a bare 50-byte
    // header.
    m_refused = false;
    m_unsaved = true;
}

int MileageLog::HasYear(uint32_t year) const {
    for (uint32_t i = 0; i < m_records.Count(); ++i)
        if (m_records.Data()[i].year == year) return 1;
    return 0;
}

int MileageLog::HasMonth(uint32_t month) const {
    for (uint32_t i = 0; i < m_records.Count(); ++i) {
        const MileageRecord& r = m_records.Data()[i];
        if (r.month == month && r.year == reportDate.year) return 1;
    }
    return 0;
}

void MileageLog::SelectMonth() {
    // All entries of a selection share year and month, so the first speaks for the rest. An empty
    // selection fails the test and is filtered again.
    if (!m_changed && m_month.Count() > 0 && m_month.Data()[0].year == reportDate.year &&
        m_month.Data()[0].month == reportDate.month)
        return;
    m_month.SetCount(0);
    for (uint32_t i = 0; i < m_records.Count(); ++i) {
        const MileageRecord& r = m_records.Data()[i];
        if (r.year == reportDate.year && r.month == reportDate.month) m_month.Append(&r, 1);
    }
    m_changed = 0;
}

CDynArray<uint16_t>* MileageLog::ListStates(CDynArray<uint16_t>* out) {
    if (out == nullptr) return nullptr;
    SelectMonth();
    out->SetCount(0);
    for (uint32_t i = 0; i < m_month.Count(); ++i) {
        const uint16_t state = m_month.Data()[i].state;
        // A negative index means not yet listed: states 5, 7, 5 give 5, 7.
        if (out->Find(state) < 0) out->Append(&state, 1);
    }
    return out;
}

CDynArray<MileageRecord>* MileageLog::RecordsOfState(CDynArray<MileageRecord>* out) const {
    if (out == nullptr) return nullptr;
    out->SetCount(0);
    for (uint32_t i = 0; i < m_month.Count(); ++i)
        if (m_month.Data()[i].state == reportState) out->Append(&m_month.Data()[i], 1);
    return out;
}

double MileageLog::StateTotal(bool kilometres) const {
    CDynArray<MileageRecord> records{kGrowBy};
    RecordsOfState(&records);
    double miles = 0.0;
    for (uint32_t i = 0; i < records.Count(); ++i) {
        const MileageRecord& r = records.Data()[i];
        miles += Finite(r.toll) + Finite(r.other) + Finite(r.ferry);
    }
    // Converted once, after summing: 10 miles give 16.09344.
    return kilometres ? miles * kKilometresPerMile : miles;
}

uint32_t MileageLog::FindRecord(const MileageRecord& record) const {
    for (uint32_t i = 0; i < m_records.Count(); ++i)
        if (SamePlaceAndDay(m_records.Data()[i], record)) return i;
    return kNoRecord;
}

int MileageLog::LoadBytes(const uint8_t* bytes, size_t size) {
    Clear();
    // An empty file is an empty log; 1 to 49 bytes cannot hold the header and are refused.
    if (bytes == nullptr || size < kHeaderBytes) return size == 0 ? 0 : kRefused;
    const uint32_t count = LoadU32(bytes + kCountAt);
    // Three records need 50 + 3 * 36 = 158 bytes. The sum below is done in 64 bits so a huge count
    // cannot wrap past the size test; extra bytes at the end are tolerated.
    const uint32_t capacity = LoadU32(bytes + kCapacityAt);
    // The growth step, the allocation byte and the default record of the file are not taken: the
    // log's own are right, and a damaged one must not size the array.
    if (count > capacity || capacity > kMaxCapacity || size < kHeaderBytes + uint64_t(count) * kRecordBytes)
        return kRefused;
    // Reserving the checked capacity up front; if that fails the file counts as refused and so is
    // not overwritten.
    if (capacity > 0 && !m_records.SetCapacity(capacity)) return kRefused;
    for (uint32_t i = 0; i < count; ++i) {
        const MileageRecord r = ReadRecord(bytes + kHeaderBytes + size_t(i) * kRecordBytes);
        m_records.Append(&r, 1);
    }
    return m_records.Count() > 0 ? 1 : 0;
}

int MileageLog::Load() {
    m_refused = false;
    Clear();
    CFileSystem* fs = GetFileSystem();
    CWideString path;
    if (fs == nullptr || !FilePath(&path)) return 0;
    uint8_t* data = nullptr;
    size_t size = 0;
    const int read = fs->ReadWholeFile(path.GetBuffer(), &data, &size, kMaxFileBytes);
    // A missing file is a fresh start, not a refusal, so a later Save may create it.
    if (read == CFileSystem::kFileMissing) return 0;
    // Any other read failure, like a bad header, stays refused and protects the file.
    int result = kRefused;
    if (read == CFileSystem::kFileRead) result = LoadBytes(data, size);
    // The buffer belongs to this method after the read, whatever the result.
    if (data) ProgramFree(data);
    m_refused = result == kRefused;
    return result > 0 ? 1 : 0;
}

void MileageLog::Save() {
    // Stamped before anything can fail, so a failing save is retried after the interval and not on
    // every added distance.
    m_lastSaveMs = platform::GetTickCount();
    CWideString path;
    if (m_refused || !FilePath(&path)) return;
    const uint32_t count = m_records.Count();
    const size_t size = kHeaderBytes + size_t(count) * kRecordBytes;
    // Zeroed memory already supplies the default record's 36 bytes.
    uint8_t* bytes = static_cast<uint8_t*>(AllocZeroed(size, 1));
    if (bytes == nullptr) return;
    // The default record is all zero bytes: one byte repeated.
    bytes[0] = 1;
    StoreU32(bytes + kGrowByAt, kGrowBy);
    bytes[kAllocationAt] = 0;
    StoreU32(bytes + kCountAt, count);
    StoreU32(bytes + kCapacityAt, m_records.Capacity());
    for (uint32_t i = 0; i < count; ++i)
        WriteRecord(bytes + kHeaderBytes + size_t(i) * kRecordBytes, m_records.Data()[i]);
    // m_unsaved survives a failed write, which keeps the periodic save trying.
    if (ConfigFileIo::Replace(path.GetNarrowText(), reinterpret_cast<const char*>(bytes), size))
        m_unsaved = false;
    ProgramFree(bytes);
}
