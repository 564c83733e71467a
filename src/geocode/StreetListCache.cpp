/*
 * Keeps the gathered street candidates of a city query in a file and gives them back to a later
 * search. Read and Write both derive a Key from the query and the installed data, and PathOf turns
 * its hash into the file name. WriteImage lays out that key followed by the records; ReadImage
 * walks the same layout and gives up at the first field that differs. The hash only locates the
 * file, while the repeated key decides whether it counts. Read needs the job's grids in place
 * beforehand, because record cells are checked against their number.
 */
#include "geocode/StreetListCache.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "data/CityFiles.h"
#include "data/DataVersion.h"
#include "dqorutil/CFileStream.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/FileFunctions.h"
#include "geocode/GeoModule.h"
#include "geocode/NameIndexReaders.h"
#include "geocode/StreetSearchJob.h"
#include "grid/GridBytes.h"
#include "grid/NameInfoRecord.h"

namespace StreetListCache {
namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint16_t kCityType = 1;
// Texts of the query as UTF-8.
constexpr int32_t kFieldBytes = 128;

std::string Utf8(const char16_t* text) {
    char out[kFieldBytes] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

std::string Utf8(const CWideString& text) {
    return text.GetLength() ? Utf8(text.GetBuffer()) : std::string();
}

void Mix(uint64_t& h, const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * kFnvPrime;
}

// The length goes in ahead of the bytes so that neighbouring texts cannot run together: city "ab"
// with state "c" feeds 2,a,b,1,c, while "a" with "bc" feeds 1,a,2,b,c.
void MixText(uint64_t& h, const std::string& text) {
    const uint32_t n = uint32_t(text.size());
    Mix(h, &n, sizeof n);
    Mix(h, text.data(), text.size());
}

// The cities.dat record of the query's city: the record of that name whose point is the query's.
int32_t FindCityIndex(const StopRecord& query, DataFileRegistry* registry) {
    std::string name = Utf8(query.City);
    if (name.empty()) return -1;
    CityFileSet set(registry);
    // When names are sanitized, the query's name is reduced here and the stored names in the loop
    // below, so both sides of the comparison have the same form.
    const bool sanitize = Geo_SanitizeCities() != 0;
    if (sanitize) {
        char reduced[kFieldBytes] = {};
        Utf8ToNarrow(reduced, sizeof reduced, name.c_str(), int32_t(name.size()));
        name = reduced;
    }
    const int32_t count = int32_t(set.sorted.GetCount());
    // The search gives a starting position in the sorted names; from there the loop walks the run
    // of equal names, since several cities may share one.
    int32_t i = set.FindFirstPrefix(name.c_str(), int32_t(name.size()), 0, count, sanitize);
    for (; i >= 0 && i < count; ++i) {
        uint8_t entry[CitySortedName::kBytes];
        if (!set.sorted.ReadOne(uint32_t(i), entry)) break;
        uint32_t length = 0;
        const uint8_t* text = set.names.GetName(LoadU32(entry + CitySortedName::kOffsetAt), &length);
        if (text == nullptr) break;
        // In the plain branch at most 127 bytes go into this zeroed buffer, so strlen below finds
        // a terminator.
        char stored[kFieldBytes] = {};
        if (sanitize)
            Utf8ToNarrow(stored, sizeof stored, reinterpret_cast<const char*>(text), int32_t(length));
        else
            std::memcpy(stored, text, length < sizeof stored - 1 ? length : sizeof stored - 1);
        // A prefix hit may be a longer name. The first name that is not equal ends the run, and
        // the city counts as unknown.
        if (CityFiles::CompareNames(stored, int32_t(std::strlen(stored)), name.c_str(), int32_t(name.size()),
                                    false) != 0)
            break;
        const uint32_t city = LoadU32(entry + CitySortedName::kCityAt);
        uint8_t record[CityRecord::kBytes];
        // An unreadable record is passed over, as a later city of the same name may still be the
        // right one.
        if (!set.cities.ReadOne(city, record)) continue;
        // Both coordinates must match exactly; a city of the right name at another point is not
        // taken.
        if (int32_t(LoadU32(record + CityRecord::kLongitudeAt)) == query.Longitude &&
            int32_t(LoadU32(record + CityRecord::kLatitudeAt)) == query.Latitude)
            return int32_t(city);
    }
    return -1;
}

std::string RegionName() {
    DataSetInfo* info = ConfigModule::Instance().GetDataSetInfo();
    // With fewer than two regions the name stays empty, which is a valid key value: it is written
    // as a text of length 0 and compared like the others.
    if (info == nullptr || info->RegionCount() < 2) return {};
    const RegionRecord* region = info->GetRegion(1);
    return region ? Utf8(region->name) : std::string();
}

// The dot after each part keeps the parts apart: "1" and "23" give "1.23.", while "12" and "3"
// give "12.3.".
std::string DataVersionText() {
    DataVersionInfo version;
    DataVersion::GetCurrent(version);
    std::string text;
    for (const CWideString& part : version.parts)
        text += Utf8(part) + ".";
    return text;
}

void PutU16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// The cut at 255 bytes must stay the same as in HeaderReader::TextEquals, or a long text would
// never match its own file.
void PutText(std::string& out, const std::string& text) {
    const size_t n = text.size() < kMaxTextBytes ? text.size() : kMaxTextBytes;
    PutU16(out, uint16_t(n));
    out.append(text, 0, n);
}

// Reads the header field by field, never past size.
class HeaderReader {
public:
    // Holds the caller's pointer without copying, so the bytes must outlive the reader.
    HeaderReader(const uint8_t* bytes, size_t size) : m_p(bytes), m_size(size) {}
    bool U8(uint8_t* v) {
        // The check comes before the access; a failed read moves neither the position nor the
        // output value.
        if (m_at + 1 > m_size) return false;
        *v = m_p[m_at++];
        return true;
    }
    bool U16(uint16_t* v) {
        if (m_at + 2 > m_size) return false;
        *v = LoadU16(m_p + m_at);
        m_at += 2;
        return true;
    }
    bool U32(uint32_t* v) {
        if (m_at + 4 > m_size) return false;
        *v = LoadU32(m_p + m_at);
        m_at += 4;
        return true;
    }
    // A text of its u16 length that equals expected (cut as the writer cuts).
    bool TextEquals(const std::string& expected) {
        uint16_t n = 0;
        if (!U16(&n) || n > kMaxTextBytes || m_at + n > m_size) return false;
        const size_t want = expected.size() < kMaxTextBytes ? expected.size() : kMaxTextBytes;
        // Comparing lengths first keeps memcmp inside expected, since n is then no greater than
        // its size.
        const bool same = n == want && std::memcmp(m_p + m_at, expected.data(), n) == 0;
        m_at += n;
        return same;
    }
    size_t At() const { return m_at; }

private:
    const uint8_t* m_p;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

Key KeyOf(const StopRecord& query, const GeoPlaceSources& sources) {
    Key key;
    key.dataVersion = DataVersionText();
    key.region = RegionName();
    key.cityLink = Geo_UseCityLink(sources.registry) ? 1 : 0;
    key.city = Utf8(query.City);
    key.state = Utf8(query.State);
    key.county = Utf8(query.County);
    // An index of -1 does not stop the key from being used; it is hashed, stored and compared like
    // a found one.
    key.cityIndex = FindCityIndex(query, sources.registry);
    key.longitude = query.Longitude;
    key.latitude = query.Latitude;
    return key;
}

// The order and widths of the fields decide the file name, so changing them makes existing files
// unfindable. kVersion is not mixed in: a file of another layout version has the same name and is
// refused by ReadImage.
uint64_t HashOf(const Key& key) {
    uint64_t h = kFnvOffset;
    MixText(h, key.dataVersion);
    MixText(h, key.region);
    Mix(h, &key.cityLink, 1);
    MixText(h, key.city);
    MixText(h, key.state);
    MixText(h, key.county);
    Mix(h, &key.cityIndex, sizeof key.cityIndex);
    Mix(h, &key.longitude, sizeof key.longitude);
    Mix(h, &key.latitude, sizeof key.latitude);
    return h;
}

namespace {

int PathOf(const Key& key, const StopRecord& query, char* pathOut, int32_t pathOutSize) {
    if (pathOut == nullptr || pathOutSize <= 0) return 0;
    // Emptied before the other checks, so that each later failure leaves an empty path.
    pathOut[0] = 0;
    if (query.Type != kCityType) return 0;
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return 0;
    CWideString folder;
    if (!store->GetDirectoryString("LRSaveDir", folder, true) || folder.GetLength() == 0) return 0;
    const std::string dir = Utf8(folder);
    if (dir.empty()) return 0;
    // Nothing is put between folder and hash, so the folder text has to end in its separator. A
    // hash of 0x1f gives the name 000000000000001f.sgn.
    const int n = std::snprintf(pathOut, size_t(pathOutSize), "%s%016" PRIx64 "%s", dir.c_str(), HashOf(key),
                                kExtension);
    // snprintf returns the length it needed, without the terminator: with 260 bytes, 259
    // characters fit and 260 do not. A cut path would name some other file, so it is dropped.
    if (n < 0 || n >= pathOutSize) {
        pathOut[0] = 0;
        return 0;
    }
    return 1;
}

} // namespace

// The mode has no influence on the result, so reading and writing get the same path.
int Open(const StopRecord& query, int, char* pathOut, int32_t pathOutSize, const GeoPlaceSources& sources) {
    return PathOf(KeyOf(query, sources), query, pathOut, pathOutSize);
}

// The order of the fields must stay in step with ReadImage; a change to either needs the other
// changed and a new kVersion.
void WriteImage(const Key& key, const CDynArray<StreetMatch>& matches, std::string& out) {
    out.clear();
    PutU32(out, kVersion);
    PutText(out, key.region);
    out.push_back(char(key.cityLink));
    PutText(out, key.dataVersion);
    PutText(out, key.city);
    PutText(out, key.state);
    PutText(out, key.county);
    PutU32(out, uint32_t(key.cityIndex));
    PutU32(out, uint32_t(key.longitude));
    PutU32(out, uint32_t(key.latitude));
    const size_t at = out.size();
    // The record area is sized once and then filled by index; three matches add 96 bytes.
    out.resize(at + size_t(matches.Count()) * StreetMatch::kBytes);
    for (uint32_t i = 0; i < matches.Count(); ++i)
        matches.AtOrDefault(i).Write(reinterpret_cast<uint8_t*>(&out[at + size_t(i) * StreetMatch::kBytes]));
}

int ReadImage(const uint8_t* bytes, size_t size, const Key& key, uint32_t cellCount,
              CDynArray<StreetMatch>& out) {
    out.ResetStorage();
    if (bytes == nullptr) return 0;
    HeaderReader r(bytes, size);
    uint32_t version = 0, index = 0, x = 0, y = 0;
    uint8_t cityLink = 0;
    if (!r.U32(&version) || version != kVersion) return 0;
    if (!r.TextEquals(key.region)) return 0;
    if (!r.U8(&cityLink) || cityLink != key.cityLink) return 0;
    if (!r.TextEquals(key.dataVersion) || !r.TextEquals(key.city) || !r.TextEquals(key.state) ||
        !r.TextEquals(key.county))
        return 0;
    if (!r.U32(&index) || !r.U32(&x) || !r.U32(&y)) return 0;
    if (int32_t(index) != key.cityIndex || int32_t(x) != key.longitude || int32_t(y) != key.latitude)
        return 0;
    // What follows the header must be whole records: 96 bytes are three, 97 refuse the file. No
    // bytes at all are refused too, so an empty list written by Write never counts as a hit.
    const size_t rest = size - r.At();
    if (rest == 0 || rest % StreetMatch::kBytes != 0) return 0;
    const size_t count = rest / StreetMatch::kBytes;
    // The limit keeps count times 32 within 32 bits; a capacity result of 0 is taken as failure.
    if (count > UINT32_MAX / StreetMatch::kBytes || out.SetCapacity(uint32_t(count)) == 0) return 0;
    for (size_t i = 0; i < count; ++i) {
        const StreetMatch m = StreetMatch::Read(bytes + r.At() + i * StreetMatch::kBytes);
        // A record's cell and name offset are used as indexes later: a file that points elsewhere is
        // not ours, whatever its header says.
        if (m.cell >= cellCount || m.nameOffset > NameInfoRecord::kReferenceMask) {
            // Records before the bad one are already appended, so they are dropped to keep the
            // promise of an empty result.
            out.ResetStorage();
            return 0;
        }
        out.Append(m);
    }
    return out.Count() > 0 ? 1 : 0;
}

int Read(StreetSearchJob& job, const StopRecord& query) {
    // Cleared first, so the early returns below leave no matches of an earlier search.
    job.matches.ResetStorage();
    const Key key = KeyOf(query, job.Sources());
    char path[kPathBytes];
    if (!PathOf(key, query, path, sizeof path)) return 0;
    CFileStream* file = File_OpenA(path, kOpenRead, kKindBinary);
    if (file == nullptr) return 0;
    const int64_t size = file->GetSize();
    std::vector<uint8_t> bytes;
    bool whole = false;
    // The bounds make the casts to 32 bits lossless and leave empty files out.
    if (size > 0 && uint64_t(size) < UINT32_MAX) {
        bytes.resize(size_t(size));
        whole = File_Read(file, bytes.data(), uint32_t(size), 1) == uint32_t(size);
    }
    File_Close(file);
    if (!whole) return 0;
    return ReadImage(bytes.data(), bytes.size(), key, job.grids.Count(), job.matches);
}

int Write(StreetSearchJob& job, const StopRecord& query) {
    const Key key = KeyOf(query, job.Sources());
    char path[kPathBytes];
    if (!PathOf(key, query, path, sizeof path)) return 0;
    std::string image;
    WriteImage(key, job.matches, image);
    CFileStream* file = File_OpenA(path, kOpenWrite, kKindBinary);
    if (file == nullptr) return 0;
    const uint32_t written = File_Write(file, image.data(), uint32_t(image.size()));
    const int closed = File_Close(file);
    // A failed close counts as a failed write, even when the byte count was right.
    if (written == image.size() && closed) return 1;
    // A partial file could pass as complete: cut after two of three records it still holds a
    // matching header and 64 record bytes, which ReadImage would accept. Hence the deletion.
    CWideString wide;
    wide.AssignNarrow(path);
    File_Delete(wide);
    return 0;
}

} // namespace StreetListCache
