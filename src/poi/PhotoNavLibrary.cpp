#include "poi/PhotoNavLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/OwnedPtrArray.h"
#include "link/NearestLink.h"
#include "platform/registry/Registry.h"

namespace {

constexpr int32_t kDescribeCityUnits = 32;  // 31 characters and the terminator
constexpr int32_t kDescribeStateUnits = 4;  // 3 and the terminator
constexpr int32_t kNoJurisdiction = 0;
constexpr int32_t kRampClass = 7;

bool EndsInSeparator(const CWideString& text) {
    const uint32_t n = text.GetLength();
    return n > 0 && (text.GetBuffer()[n - 1] == u'\\' || text.GetBuffer()[n - 1] == u'/');
}

CWideString Joined(const CWideString& left, const CWideString& right) {
    CWideString out = left;
    if (!EndsInSeparator(out)) out.Append(u"\\");
    out.Append(right);
    return out;
}

bool StartsWithFolded(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i] != 0; ++i) {
        if (i >= text.size()) return false;
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

int32_t ToMicro(double degrees) {
    const double scaled = std::round(degrees * PhotoNavLibrary::kMicroDegrees);
    // A value past the 32-bit range is no place on the earth; held at the range's ends.
    if (!(scaled > -2147483647.0)) return -2147483647;
    if (!(scaled < 2147483647.0)) return 2147483647;
    return int32_t(scaled);
}

} // namespace

PhotoNavLibrary::PhotoNavLibrary(NoDeviceFolders, const GeoPlaceSources& sources) : m_sources(sources) {
    ResetStopRecord(&m_stop);
}

PhotoNavLibrary::PhotoNavLibrary(const GeoPlaceSources& sources) : PhotoNavLibrary(NoDeviceFolders{}, sources) {
    CWideString documents;
    documents.Assign(kDocumentsFolder);
    CWideString cardDocuments = Config_GetStorageCardDir(false);
    if (!cardDocuments.IsEmpty()) cardDocuments.Append(documents);
    FindCameraFolder(documents, cardDocuments);
    if (ConfigStore* store = GetConfigStore()) {
        CWideString library;
        if (store->GetDirectoryString(kLibrarySetting, library, false) == 1 && !library.IsEmpty()) AddFolder(library);
    }
}

void PhotoNavLibrary::FindCameraFolder(const CWideString& documents, const CWideString& cardDocuments) {
    namespace reg = platform::registry;
    for (const std::string& name : reg::ValueNames(reg::kLocalMachine, kCameraKey)) {
        if (name.size() > kMaxCameraText || !StartsWithFolded(name, kCameraValuePrefix)) continue;
        std::string data;
        if (!reg::GetString(reg::kLocalMachine, kCameraKey, name, &data) || data.size() > kMaxCameraText) continue;
        CWideString camera;
        camera.AssignNarrow(data.c_str(), int32_t(data.size()));
        camera.AppendBackslash();
        AddFolder(Joined(documents, camera));
        // Without a storage card there is no second folder.
        if (!cardDocuments.IsEmpty()) AddFolder(Joined(cardDocuments, camera));
        return;
    }
}

void PhotoNavLibrary::AddFolder(const CWideString& folder) {
    m_folders.push_back(folder);
    OwnedPtrArray<CWideString> subfolders(8);
    CWideString none;
    File_FindFiles(folder, none, none, subfolders, nullptr, kFindDirectories, nullptr);
    for (uint32_t i = 0; i < subfolders.Count(); ++i) {
        CWideString sub = Joined(folder, *subfolders.GetAt(i));
        sub.AppendBackslash();
        m_folders.push_back(sub);
    }
}

void PhotoNavLibrary::BuildPhotoList() {
    if (m_listBuilt) return;
    CWideString suffix, none;
    suffix.Assign(kPhotoSuffix);
    for (const CWideString& folder : m_folders) {
        OwnedPtrArray<CWideString> files(8);
        File_FindFiles(folder, suffix, none, files, nullptr, kFindFilesWithPath, nullptr);
        for (uint32_t i = 0; i < files.Count(); ++i) m_photos.push_back(*files.GetAt(i));
    }
    m_listBuilt = true;
    m_current = 0;
}

int32_t PhotoNavLibrary::PhotoCount() {
    BuildPhotoList();
    return int32_t(m_photos.size());
}

void PhotoNavLibrary::GetPath(int32_t i, CWideString& out) {
    BuildPhotoList();
    out = i >= 0 && i < int32_t(m_photos.size()) ? m_photos[size_t(i)] : CWideString();
}

void PhotoNavLibrary::GetFileName(int32_t i, CWideString& out) {
    CWideString path;
    GetPath(i, path);
    const int32_t slash = path.ReverseFindOneOf(u"\\/");
    out = slash >= 0 ? path.Mid(slash + 1) : path;
}

void PhotoNavLibrary::GpsToMicroDegrees(const ExifGpsInfo& info, int32_t* latitude, int32_t* longitude) {
    // EXIF's coordinates are unsigned: the reference letter alone says south or west, and without one
    // the value stands as it is.
    const int32_t lat = ToMicro(info.latitude), lon = ToMicro(info.longitude);
    *latitude = info.latitudeRef == 'S' ? -lat : lat;
    *longitude = info.longitudeRef == 'W' ? -lon : lon;
}

int PhotoNavLibrary::LocateStop(const ExifGpsInfo& info, bool defaultAttach, StopRecord* stop) const {
    GpsToMicroDegrees(info, &stop->Latitude, &stop->Longitude);
    if (info.latitude == 0 && info.longitude == 0) return kNoPosition;
    const int named = Geo_GetNearestCityAndStateW(stop->Longitude, stop->Latitude, stop->City, StopRecord::kCityUnits,
                                                  stop->State, StopRecord::kStateUnits, nullptr, 0, kNoJurisdiction,
                                                  nullptr, nullptr, m_sources);
    const int attached =
        defaultAttach
            ? Link_GetNearestGridAndLinkDefault(*stop, NearestLink::kLevel0, false, 0, false, m_sources.links)
            : Link_GetNearestGridAndLink(*stop, NearestLink::kLevel0, kRampClass, true, 0, false, m_sources.links);
    return named >= 1 && attached == NearestLink::kFound ? kPlaced : kNoPlace;
}

CWideString PhotoNavLibrary::PhotoName(const ExifGpsInfo& info, const CWideString& fileName) {
    if (!info.title.IsEmpty()) return info.title;
    const int32_t dot = fileName.ReverseFindOneOf(u".");
    return dot >= 0 ? fileName.Mid(0, dot) : fileName;
}

int PhotoNavLibrary::Place(const CWideString& path, bool defaultAttach) {
    if (m_reader.Read(path, &m_info) != ExifReader::kOk) return kNoPosition;
    return LocateStop(m_info, defaultAttach, &m_stop);
}

int PhotoNavLibrary::SelectPhoto(int32_t i, StopRecord* stop) {
    ResetStopRecord(&m_stop);
    if (stop != nullptr) ResetStopRecord(stop);
    if (i < 0) return 0;
    m_current = i;
    CWideString path;
    GetPath(i, path);
    const int placed = Place(path, true);
    if (placed == kNoPosition) return 0;
    if (stop != nullptr) *stop = m_stop;
    if (placed != kPlaced) return 0;
    CWideString fileName;
    GetFileName(i, fileName);
    const CWideString name = PhotoName(m_info, fileName);
    const uint32_t units = std::min<uint32_t>(name.GetLength(), StopRecord::kNameUnits - 1);
    for (StopRecord* named : {&m_stop, stop}) {
        if (named == nullptr) continue;
        std::copy(name.GetBuffer(), name.GetBuffer() + units, named->Name);
        named->Name[units] = 0;
    }
    return 1;
}

int PhotoNavLibrary::LoadPhotoFile(const CWideString& path, StopRecord* stop) {
    ResetStopRecord(&m_stop);
    if (Place(path, false) != kPlaced) return 0;
    if (stop != nullptr) *stop = m_stop;
    return 1;
}

void PhotoNavLibrary::Describe(CWideString& out) {
    out = m_info.title;
    if (m_current < 0 || (m_stop.Longitude == 0 && m_stop.Latitude == 0)) return;
    char text[96];
    std::snprintf(text, sizeof text, "Lat:%0.6f%c\nLon:%0.6f%c\n", std::fabs(m_stop.Latitude / kMicroDegrees),
                  m_stop.Latitude < 0 ? 'S' : 'N', std::fabs(m_stop.Longitude / kMicroDegrees),
                  m_stop.Longitude < 0 ? 'W' : 'E');
    CWideString coordinates;
    coordinates.AssignNarrow(text);
    out.Append(coordinates);
    char16_t city[kDescribeCityUnits] = {};
    char16_t state[kDescribeStateUnits] = {};
    Geo_GetNearestCityAndStateW(m_stop.Longitude, m_stop.Latitude, city, kDescribeCityUnits, state, kDescribeStateUnits,
                                nullptr, 0, kNoJurisdiction, nullptr, nullptr, m_sources);
    out.Append(city);
    if (city[0] != 0) out.Append(u", ");
    out.Append(state);
}

int PhotoNavLibrary::ShowOnMap(int32_t i, MapMarker marker, void* context) {
    CWideString path;
    GetPath(i, path);
    ExifGpsInfo info;
    if (marker == nullptr || m_reader.Read(path, &info) != ExifReader::kOk) return 0;
    int32_t latitude = 0, longitude = 0;
    GpsToMicroDegrees(info, &latitude, &longitude);
    return marker(context, longitude, latitude) == 1 ? 1 : 0;
}
