// The device's geotagged photos as destinations: the photo folders (the camera's GPS photo folder in the
// documents folder and on the storage card, and the library folder the settings name, each with its
// immediate subfolders), their JPEG files, and a chosen photo's GPS position and title turned into a
// stop placed on the road network and named after the photo.
//
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"
#include "geocode/address/PlaceText.h"
#include "poi/ExifReader.h"

class PhotoNavLibrary {
public:
    static constexpr const char16_t* kDocumentsFolder = u"\\My Documents";
    static constexpr const char* kCameraKey = "Software\\htc\\camera\\image";
    static constexpr const char* kCameraValuePrefix = "GpsSaveFolder_";
    static constexpr uint32_t kMaxCameraText = 512;
    static constexpr const char* kLibrarySetting = "PhotoNavLibrary";
    static constexpr const char16_t* kPhotoSuffix = u"jpg";
    static constexpr double kMicroDegrees = 1000000.0;

    // Marks a point (micro-degrees) on the map the photos are shown on; 1 when the map has the marker.
    using MapMarker = int (*)(void* context, int32_t longitude, int32_t latitude);

    // Finds the folders. sources: where places and roads are looked up (empty: the installed map).
    explicit PhotoNavLibrary(const GeoPlaceSources& sources = {});
    // No folders of the device: only those added afterwards.
    struct NoDeviceFolders {};
    PhotoNavLibrary(NoDeviceFolders, const GeoPlaceSources& sources = {});

    void AddFolder(const CWideString& folder);
    const std::vector<CWideString>& Folders() const { return m_folders; }

    void BuildPhotoList();
    int32_t PhotoCount();
    void GetPath(int32_t i, CWideString& out);
    void GetFileName(int32_t i, CWideString& out);
    // 1 when the photo's place was found; the stop then holds it, named after the photo.
    int SelectPhoto(int32_t i, StopRecord* stop);
    // As SelectPhoto for any file, without naming the stop or changing the current photo.
    int LoadPhotoFile(const CWideString& path, StopRecord* stop);
    void Describe(CWideString& out);
    // Marks photo i's place through the marker; 1 when marked.
    int ShowOnMap(int32_t i, MapMarker marker, void* context);

    // The stop's coordinates from the tags, its city and state and its road looked up (SelectPhoto
    // attaches as the default does, LoadPhotoFile to the best road that is no ramp).
    static constexpr int kNoPosition = -1; // no coordinates
    static constexpr int kNoPlace = 0;     // coordinates, but no city or no road there
    static constexpr int kPlaced = 1;
    int LocateStop(const ExifGpsInfo& info, bool defaultAttach, StopRecord* stop) const;
    // The title, else the file name without its extension.
    static CWideString PhotoName(const ExifGpsInfo& info, const CWideString& fileName);
    void SetSources(const GeoPlaceSources& sources) { m_sources = sources; }

    int32_t CurrentIndex() const { return m_current; }
    const ExifGpsInfo& LastInfo() const { return m_info; }
    // Micro-degrees, rounded half away from zero; negative for a 'S' or 'W' reference.
    static void GpsToMicroDegrees(const ExifGpsInfo& info, int32_t* latitude, int32_t* longitude);

private:
    void FindCameraFolder(const CWideString& documents, const CWideString& cardDocuments);
    // Read, then LocateStop into the working stop.
    int Place(const CWideString& path, bool defaultAttach);

    GeoPlaceSources m_sources;
    int32_t m_current = -1;
    ExifGpsInfo m_info;
    ExifReader m_reader;
    bool m_listBuilt = false;
    StopRecord m_stop{};
    std::vector<CWideString> m_photos;
    std::vector<CWideString> m_folders;
};
