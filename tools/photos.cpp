// Prints the geotagged photos the navigator offers as destinations: the camera's GPS photo folder that
// the device registry names, the library folder, each with its subfolders, and where each photo was taken.
//
// Usage: photos <device root> [--library <folder>] [--map <data set folder>]
// --library: the library folder as a device path (the setting "Directories\PhotoNavLibrary"). --map: an
// installed data set (as the map-set importer writes it) in which each photo's place is looked up; without
// it every photo has no place. Each photo:
//   photo <i> <file> <lat>,<lon> "<title>" -> <stop name> | <city>, <state>      (or "-> no place")
// Coordinates in decimal degrees, signed by the reference letters. Nothing is written.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "platform/fs/DeviceFiles.h"
#include "poi/PhotoNavLibrary.h"
#include "tools/dataset/ToolDataSet.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: photos <device root> [--library <folder>] [--map <data set folder>]\n");
    return 2;
}

std::string Utf8(const char16_t* text) {
    char out[1024] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

struct Photo {
    std::string file;
    ExifGpsInfo info;
    CWideString fileName;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string library, map;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc) library = argv[++i];
        else if (std::strcmp(argv[i], "--map") == 0 && i + 1 < argc) map = argv[++i];
        else return Usage();
    }
    platform::fs::SetDeviceRoot(argv[1]);
    DQorUtil::Instance().AddRef();
    std::vector<Photo> photos;
    {
        // The photos are listed and read on the device first: the data set, once open, is the device.
        ConfigDefaults::Tables defaults;
        ConfigDefaults::RegisterAll(defaults);
        ConfigStore store(&defaults, "\\absent");
        store.SetAutoSave(false);
        SetConfigStoreInstance(&store);
        if (!library.empty()) store.SetString("user\\Directories", PhotoNavLibrary::kLibrarySetting, library.c_str());
        PhotoNavLibrary photoLibrary;
        ExifReader reader;
        for (int32_t i = 0; i < photoLibrary.PhotoCount(); ++i) {
            Photo photo;
            CWideString path;
            photoLibrary.GetPath(i, path);
            photoLibrary.GetFileName(i, photo.fileName);
            photo.file = Utf8(photo.fileName.GetBuffer());
            reader.Read(path, &photo.info);
            photos.push_back(photo);
        }
        SetConfigStoreInstance(nullptr);
        ConfigDefaults::DestroyAll(defaults);
    }
    std::unique_ptr<ToolDataSet> data;
    GeoPlaceSources sources;
    if (!map.empty()) {
        data = std::make_unique<ToolDataSet>(ToolDataFolder(map));
        if (!data->HasGrids()) {
            std::fprintf(stderr, "photos: no data set in %s\n", map.c_str());
            return 1;
        }
        sources.registry = &data->Registry();
        sources.links = {&data->Indexes(), &data->Manager(), nullptr};
    }
    PhotoNavLibrary locator{PhotoNavLibrary::NoDeviceFolders{}, sources};
    for (size_t i = 0; i < photos.size(); ++i) {
        const Photo& photo = photos[i];
        StopRecord stop;
        ResetStopRecord(&stop);
        const int placed = data ? locator.LocateStop(photo.info, true, &stop) : PhotoNavLibrary::kNoPosition;
        int32_t lat = 0, lon = 0;
        PhotoNavLibrary::GpsToMicroDegrees(photo.info, &lat, &lon);
        std::printf("photo %zu %s %.6f,%.6f \"%s\" -> ", i, photo.file.c_str(), lat / PhotoNavLibrary::kMicroDegrees,
                    lon / PhotoNavLibrary::kMicroDegrees, Utf8(photo.info.title.GetBuffer()).c_str());
        if (placed != PhotoNavLibrary::kPlaced) {
            std::printf("no place\n");
            continue;
        }
        const CWideString name = PhotoNavLibrary::PhotoName(photo.info, photo.fileName);
        std::printf("%s | %s, %s\n", Utf8(name.GetBuffer()).c_str(), Utf8(stop.City).c_str(), Utf8(stop.State).c_str());
    }
    data.reset();
    DQorUtil::Instance().Release();
    return 0;
}
