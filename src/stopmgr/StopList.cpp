/*
 * Keeps one ordered list of stops in memory and writes it back to its file. Public calls take the
 * list's lock and work through the helpers ending in Locked, which expect it to be held already.
 * Load passes an opened file to ReadOpened, which feeds each stop to AddStop, so stops from a file
 * meet the same duplicate, order and cap rules as those added singly. SaveLocked first reads a
 * main file that would not open earlier, then replaces it with the bytes StopFileBytes builds. The
 * list starts empty, so a save made before Load would replace the file without its stops.
 */
#include "stopmgr/StopList.h"

#include <algorithm>
#include <cstring>

#include "config/ConfigFileIo.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/FileFunctions.h"
#include "grid/GridDataFiles.h"
#include "stopmgr/StopListFile.h"
#include "stopmgr/StopListModule.h"
#include "stopmgr/StopTexts.h"

namespace {

constexpr int32_t kShortTextUnits = 256;
constexpr int32_t kShortTextBytes = 256; // 255 bytes and the terminator
constexpr uint8_t kBom[2] = {0xFF, 0xFE};
// Damaged files kept beside "<name>.bad" before the oldest goes.
constexpr int32_t kDamagedGenerations = 4;
constexpr const char* kNoticeCaption = "Trovela";
constexpr const char* kDamagedNotice = "A saved list was damaged. What could be read was kept; the file as it was is ";
constexpr const char* kDamagedNotMovedNotice =
    "A saved list is damaged and could not be put aside; changes to it are not saved this time: ";

// Compares up to the common terminator and ignores what lies behind it. A name that fills all
// kNameUnits has no terminator, so the loop bound ends the comparison and the names count as
// equal.
bool SameName(const StopRecord& a, const StopRecord& b) {
    for (int i = 0; i < StopRecord::kNameUnits; ++i) {
        if (a.Name[i] != b.Name[i]) return false;
        if (a.Name[i] == 0) return true;
    }
    return true;
}

// Turns a code into its sort group: code 2 gives 0, code 3 gives 1, and every other code gives 2.
int CodeRank(uint8_t code) {
    return code == kStopCodeHome ? 0 : code == kStopCodeWork ? 1 : 2;
}

} // namespace

StopList::StopList(int32_t index, const CWideString& directory, const char16_t* mainFile, const char16_t* dropInFile,
                   bool noReattach, int32_t maximum)
    : m_index(index), m_directory(directory), m_noReattach(noReattach), m_maximum(maximum) {
    m_mainFile.Assign(mainFile ? mainFile : u"");
    m_dropInFile.Assign(dropInFile ? dropInFile : u"");
}

uint32_t StopList::Count() {
    CLockGuard hold(m_lock);
    return m_stops.Count();
}

// Groups come first, so a Home called "Zoo" sorts before an ordinary "Apple". Inside a group the
// bytes decide, which makes the order case-sensitive: "Zoo" (5A) comes before "apple" (61).
// FindSortedPosition and SortFavoritesLocked must both use this order, or insertions land in the
// wrong place.
int StopList::CompareFavorites(const StopRecord* a, const StopRecord* b) {
    const int ra = CodeRank(a->Code), rb = CodeRank(b->Code);
    if (ra != rb && (ra < 2 || rb < 2)) return ra < rb ? -1 : 1;
    char16_t wa[kShortTextUnits], wb[kShortTextUnits];
    StopRecord_GetShortText(a, wa, kShortTextUnits);
    StopRecord_GetShortText(b, wb, kShortTextUnits);
    // Texts that differ only beyond what fits in these buffers compare as equal.
    char na[kShortTextBytes], nb[kShortTextBytes];
    WideToNarrow(wa, -1, na, kShortTextBytes);
    WideToNarrow(wb, -1, nb, kShortTextBytes);
    const int c = std::strcmp(na, nb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int32_t StopList::FindByCodeLocked(uint8_t code) const {
    for (uint32_t i = 0; i < m_stops.Count(); ++i)
        if (m_stops.GetAt(i)->Code == code) return int32_t(i);
    return -1;
}

// The index holds only until the list next changes. Another thread may change it as soon as the
// lock is left, so a caller that goes on to use the index must expect a different stop there.
int32_t StopList::FindByCode(uint8_t code) {
    CLockGuard hold(m_lock);
    return FindByCodeLocked(code);
}

// Binary search for the first stop that does not sort before the new one, so a new stop goes ahead
// of its equals. With A, C, E and a new D: mid 1 (C) moves low to 2, mid 2 (E) moves high to 2,
// and D goes in at 2. The list must already be sorted.
int32_t StopList::FindSortedPosition(const StopRecord& stop) const {
    uint32_t low = 0, high = m_stops.Count();
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (CompareFavorites(m_stops.GetAt(mid), &stop) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return int32_t(low);
}

void StopList::SortFavoritesLocked() {
    if (m_stops.Count() < 2) return;
    void** data = m_stops.Items().Data();
    // Only the pointers change places, so a StopRecord pointer taken before the sort stays good
    // while an index does not. The stable sort keeps stops with equal texts in the order they had.
    std::stable_sort(data, data + m_stops.Count(), [](void* a, void* b) {
        return CompareFavorites(static_cast<const StopRecord*>(a), static_cast<const StopRecord*>(b)) < 0;
    });
}

// The count goes up before the test, so changes one to five only count and the sixth saves and
// starts again from 0. The count is reset even when the save fails.
void StopList::CountPendingLocked() {
    if (++m_pending > kPendingChangesBeforeSave) {
        SaveLocked();
        m_pending = 0;
    }
}

void StopList::SendChanged() {
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventStopListChanged, nullptr);
}

// Expects the lock to be held. It sets *changed apart from the index it returns, because 0 is both
// a real position and the answer when nothing was inserted; AddStop decides by *changed whether to
// save and send.
int32_t StopList::AddLocked(const StopRecord& stop, bool front, bool* changed) {
    *changed = false;
    if (stop.Code != kStopCodeOrdinary && m_index != kFavorites) return 0;
    int32_t same = -1;
    for (uint32_t i = 0; i < m_stops.Count(); ++i) {
        // This finds the place whatever its name; SameName is asked separately below. A known
        // place under a new name therefore becomes a further entry.
        if (StopRecord_Compare(m_stops.GetAt(i), &stop) == 0) {
            same = int32_t(i);
            break;
        }
    }
    if (stop.Code != kStopCodeOrdinary) {
        // Home and Work each belong to one stop, so the present holder becomes an ordinary one
        // before the new stop comes in.
        const int32_t holder = FindByCodeLocked(stop.Code);
        if (holder >= 0) {
            m_stops.GetAt(uint32_t(holder))->Code = kStopCodeOrdinary;
            // The demoted stop takes its place among the others, so the search for the new one's
            // place still runs over a sorted list.
            SortFavoritesLocked();
            // The sort may have moved the matching stop, so the index found earlier is looked up
            // again.
            if (same >= 0) {
                for (uint32_t i = 0; i < m_stops.Count(); ++i)
                    if (StopRecord_Compare(m_stops.GetAt(i), &stop) == 0) same = int32_t(i);
            }
        }
    }
    *changed = true;
    if (same >= 0 && SameName(*m_stops.GetAt(uint32_t(same)), stop)) {
        if (m_index == kFavorites) return 0;
        StopRecord* old = m_stops.GetAt(uint32_t(same));
        // The stored record is overwritten before it moves, so the entry takes over the newer
        // details of the same place.
        StopRecord_Copy(old, &stop);
        if (same > 0) {
            void** data = m_stops.Items().Data();
            // Rotating the range 0..same brings that stop to the front and shifts those before it
            // down by one: with same = 2, A B C D becomes C A B D.
            std::rotate(data, data + same, data + same + 1);
        }
        CountPendingLocked();
        return 0;
    }
    StopRecord* copy = HeapNew<StopRecord>(stop);
    if (copy == nullptr) return 0;
    int32_t at;
    if (m_index == kFavorites)
        at = FindSortedPosition(stop);
    else
        at = front ? 0 : int32_t(m_stops.Count());
    if (m_stops.Insert(copy, uint32_t(at)) == CPtrArray::kFailed) {
        // A failed insert leaves the copy with this method, which has to free it.
        HeapDelete(copy);
        return 0;
    }
    // The cut is made at the end, after the insert. With a maximum of 10 the tenth stop triggers
    // ClearFrom(9), and indexes 0 to 8 stay. A stop appended to a full list is therefore itself
    // the one cut, so a longer file keeps its first stops.
    if (m_index == kRecents && m_maximum != 0 && int32_t(m_stops.Count()) > m_maximum - 1)
        m_stops.ClearFrom(uint32_t(m_maximum - 1));
    return at;
}

int32_t StopList::AddStop(const StopRecord& stop, bool front, bool save) {
    bool changed = false;
    int32_t at;
    {
        // The inner scope ends the hold before SendChanged, so a listener that reads the list from
        // another thread does not wait on this call.
        CLockGuard hold(m_lock);
        at = AddLocked(stop, front, &changed);
        if (changed && save) SaveLocked();
    }
    if (changed) SendChanged();
    return at;
}

// Gives stop i the code and takes it from the stop that held it. In the favourites the new code
// can move the stop, so i may name another stop afterwards.
void StopList::SetStopCode(int32_t i, uint8_t code) {
    bool changed = false;
    {
        CLockGuard hold(m_lock);
        if (i < 0 || uint32_t(i) >= m_stops.Count()) return;
        // Kept as a pointer because the sort further down moves entries but not records.
        StopRecord* target = m_stops.GetAt(uint32_t(i));
        if (code != kStopCodeOrdinary) {
            const int32_t holder = FindByCodeLocked(code);
            if (holder >= 0) {
                StopRecord* held = m_stops.GetAt(uint32_t(holder));
                changed = held->Code != kStopCodeOrdinary;
                held->Code = kStopCodeOrdinary;
            }
        }
        if (target->Code != code) {
            target->Code = code;
            changed = true;
        }
        if (!changed) return;
        if (m_index == kFavorites) SortFavoritesLocked();
        SaveLocked();
    }
    SendChanged();
}

int StopList::GetStop(int32_t i, StopRecord* out) {
    if (out == nullptr) return 0;
    // The reset comes before the range check, so a caller that ignores the answer 0 finds a reset
    // stop and not old data.
    ResetStopRecord(out);
    CLockGuard hold(m_lock);
    if (i < 0 || uint32_t(i) >= m_stops.Count()) return 0;
    StopRecord_Copy(out, m_stops.GetAt(uint32_t(i)));
    return 1;
}

int StopList::RemoveStop(int32_t i) {
    {
        CLockGuard hold(m_lock);
        if (i < 0 || uint32_t(i) >= m_stops.Count()) return 0;
        m_stops.RemoveAt(uint32_t(i));
        SaveLocked();
    }
    SendChanged();
    return 1;
}

void StopList::RemoveAll() {
    {
        CLockGuard hold(m_lock);
        m_stops.Clear();
        // With no stops left, the save replaces the file with an empty one.
        SaveLocked();
    }
    SendChanged();
}

void StopList::MoveToFront(int32_t i) {
    // The favourites' order comes from their codes and texts, so a stop moved by hand would break
    // the search in FindSortedPosition.
    if (m_index == kFavorites) return;
    {
        CLockGuard hold(m_lock);
        if (i < 0 || uint32_t(i) >= m_stops.Count()) return;
        void** data = m_stops.Items().Data();
        std::rotate(data, data + i, data + i + 1);
        CountPendingLocked();
    }
    SendChanged();
}

int32_t StopList::PendingChanges() {
    CLockGuard hold(m_lock);
    return m_pending;
}

// The outcome tells apart the cases in which the count is 0. Without append the old stops are
// dropped before the file is looked for, so a missing file leaves an empty list.
int32_t StopList::Load(const CWideString& fileName, bool append, int32_t* outcome) {
    if (outcome) *outcome = kLoadMissing;
    if (!append) {
        CLockGuard hold(m_lock);
        m_stops.Clear();
    }
    CWideString path = CWideString::Concat(m_directory, fileName);
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr || !fs->IsFile(path.GetBuffer())) return 0;
    CFileStream* stream = File_Open(path, kOpenRead, kKindBinary);
    if (stream == nullptr) {
        // A file that is there but does not open (a card not ready, a read error) holds the user's
        // stops all the same: it stays, nothing replaces it this run, and a later save reads it first.
        CLockGuard hold(m_lock);
        // Only the main file sets this flag, since it is the one a save replaces.
        if (fileName.Equals(m_mainFile)) m_mainUnread = true;
        if (outcome) *outcome = kLoadUnread;
        const char* narrow = path.GetNarrowText();
        LogPrintf(StopListModule::Instance().LogCategory(), kLogError, __FILE__, __LINE__,
                  "StopList::Load() -- %s did not open; it is kept and read again before the list saves",
                  narrow ? narrow : "");
        return 0;
    }
    // Called without the lock; AddStop takes it for each stop, so other threads can read the list
    // during a long load.
    const int32_t read = ReadOpened(stream, path, outcome);
    if (m_index == kFavorites) {
        CLockGuard hold(m_lock);
        SortFavoritesLocked();
    }
    return read;
}

// Reads the stream to its end and closes it. The result counts stops read, not entries gained: a
// file with three blocks, two of them the same place and name, gives 3 while the list grows by
// two.
int32_t StopList::ReadOpened(CFileStream* stream, const CWideString& path, int32_t* outcome) {
    int32_t read = 0;
    bool damaged = false;
    if (File_GetSize(stream) > 0) {
        const bool changed = MapData_ChangedSinceFile(stream);
        // A file read from its start may still begin with the mark: it is no part of the first line.
        if (File_Tell(stream) == 0) {
            uint8_t head[2] = {};
            // When the two bytes are not the mark they belong to the first line, so the seek gives
            // them back.
            if (File_Read(stream, head, 2, 1) != 2 || head[0] != kBom[0] || head[1] != kBom[1])
                File_Seek(stream, 0, kSeekStart);
        }
        StopRecord stop;
        StopFileReader reader(stream);
        while (reader.ReadNext(&stop, changed, false, m_noReattach, m_sources) != kStopNotRead) {
            // Appending keeps the file's order, and the save is left out so that a load does not
            // rewrite the file at every stop.
            AddStop(stop, false, false);
            ++read;
        }
        damaged = reader.Damaged();
    }
    // Closed before KeepDamaged, because an open handle could block the rename.
    File_Close(stream);
    if (damaged) KeepDamaged(path);
    if (outcome) *outcome = damaged ? kLoadDamaged : kLoadWhole;
    return read;
}

// Called from SaveLocked with the lock held, while AddStop takes the same lock again below; this
// needs a lock that one thread can enter twice. On false the flag stays set, so the next save
// tries the file again.
bool StopList::ReadUnreadMainLocked() {
    if (!m_mainUnread) return true;
    const CWideString path = CWideString::Concat(m_directory, m_mainFile);
    CFileStream* stream = File_Open(path, kOpenRead, kKindBinary);
    if (stream == nullptr) return false;
    // Cleared first: the read adds stops, and an in-place change may save on its way.
    m_mainUnread = false;
    ReadOpened(stream, path, nullptr);
    if (m_index == kFavorites) SortFavoritesLocked();
    return true;
}

// The damaged file goes to "<name>.bad"; earlier ones move down to ".bad.1" .. ".bad.N", so a second
// damaged start does not delete what the first one put aside.
void StopList::KeepDamaged(const CWideString& path) {
    CFileSystem* fs = GetFileSystem();
    const auto generation = [&path](int32_t n) {
        CWideString name = path;
        name.Append(u".bad");
        if (n > 0) {
            // One digit is all this suffix can hold, so the number of generations must stay below
            // 10.
            const char16_t suffix[3] = {u'.', char16_t(u'0' + n), 0};
            name.Append(suffix);
        }
        return name;
    };
    if (fs != nullptr) {
        CWideString oldest = generation(kDamagedGenerations);
        if (fs->IsFile(oldest.GetBuffer())) fs->DeleteFile(oldest.GetBuffer());
        // Runs from the oldest to the newest so that each target name is already free: ".bad.3"
        // goes to ".bad.4" first, and ".bad" to ".bad.1" last.
        for (int32_t n = kDamagedGenerations - 1; n >= 0; --n) {
            CWideString from = generation(n), to = generation(n + 1);
            if (fs->IsFile(from.GetBuffer())) fs->RenameFile(from.GetNarrowText(), to.GetNarrowText());
        }
    }
    CWideString bad = generation(0);
    const char* from = path.GetNarrowText();
    const char* to = bad.GetNarrowText();
    const bool moved = fs != nullptr && from != nullptr && to != nullptr && fs->RenameFile(from, to);
    if (!moved) {
        CLockGuard hold(m_lock);
        // Nothing resets this flag, so the refusal lasts as long as the list object.
        m_saveRefused = true;
    }
    LogPrintf(StopListModule::Instance().LogCategory(), kLogError, __FILE__, __LINE__,
              moved ? "StopList::Load() -- %s is damaged; kept as %s"
                    : "StopList::Load() -- %s is damaged and could not be moved to %s; the list is not saved",
              from ? from : "", to ? to : "");
    CWideString text, where;
    text.AssignNarrow(moved ? kDamagedNotice : kDamagedNotMovedNotice);
    where.AssignNarrow(to ? to : "");
    text.Append(where);
    DQorUtil::Instance().ShowMessageBox(text.GetBuffer(), false, kNoticeCaption, DQorUtil::kMessageExclamation,
                                        true);
}

int StopList::SaveLocked() {
    if (m_saveRefused) return 0;
    if (!ReadUnreadMainLocked()) {
        LogPrintf(StopListModule::Instance().LogCategory(), kLogError, __FILE__, __LINE__,
                  "StopList::Save() -- the list's file has not been read yet; it is not replaced");
        return 0;
    }
    // Taken only after the unread file was read, since that read can add stops and change the
    // array.
    const uint32_t count = m_stops.Count();
    const StopRecord* const* stops = reinterpret_cast<const StopRecord* const*>(m_stops.Items().Data());
    StopFileBytes bytes;
    const CNarrowString version = DataSetInfo::GetActiveVersionField(DataSetInfo::kDataVersion);
    const CWideString path = CWideString::Concat(m_directory, m_mainFile);
    const char* narrowPath = path.GetNarrowText();
    int written = 0;
    // If Build runs out of memory, Replace is not called and the old file stays. An empty list has
    // no data pointer, so an empty text of size 0 is passed instead.
    if (bytes.Build(stops, count, version.GetBuffer()))
        written = ConfigFileIo::Replace(narrowPath, bytes.Data() ? reinterpret_cast<const char*>(bytes.Data()) : "",
                                        bytes.Size());
    if (!written)
        LogPrintf(StopListModule::Instance().LogCategory(), kLogError, __FILE__, __LINE__,
                  "StopList::Save() -- could not write %s; the file stays as it was", narrowPath ? narrowPath : "");
    return written;
}

int StopList::Save() {
    CLockGuard hold(m_lock);
    return SaveLocked();
}

// Changes below the save threshold would otherwise be lost at the end of the run.
void StopList::Close() {
    CLockGuard hold(m_lock);
    if (m_pending > 0) SaveLocked();
    m_pending = 0;
}
