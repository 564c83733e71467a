/*
 * Fetches a picture of the current trip's route through the Live module's requester, writes it to
 * a file in the user's image folder and registers that file with the image cache. The caller gets
 * a fixed image name back, or an empty one when no picture was stored.
 */
#include "qorapp/qorlivemain/LiveRouteImage.h"

#include "app/AppHub.h"
#include "app/AppTripOps.h"
#include "dqorutil/CFileStream.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "qorapp/qorlivemain/live/LiveModule.h"
#include "trip/CTrip.h"

namespace {

constexpr char16_t kFileName[] = u"liveroute.png";

bool WriteFile(const CWideString& path, const uint8_t* bytes, uint32_t length) {
    CFileStream stream(path, kOpenWrite, kKindBinary, 0, nullptr);
    if (stream.Open() != 0) return false;
    // Items of one byte make the result a byte count, so a short write counts as a failure.
    const bool written = stream.Write(bytes, 1, length) == length;
    stream.Close();
    return written;
}

} // namespace

CWideString LiveRouteScreenEngines::RequestLiveRouteImage(int32_t width, int32_t height) {
    AppHub* hub = PeekAppHub();
    CTrip* trip = AppTrip_CountingTrip(hub != nullptr ? hub->GetCurrentView() : nullptr);
    RouteRequester* requester = LiveModule::GetRouteRequester();
    ImageCache* cache = GetImageCache();
    if (trip == nullptr || requester == nullptr || cache == nullptr) return CWideString();
    requester->RequestAndWait(trip->Id(), width, height);
    uint32_t length = 0;
    uint8_t* image = requester->CopyImage(&length);
    CWideString name;
    if (image != nullptr && length > 0) {
        CWideString directory = cache->GetUserImageDir();
        CWideString path = directory;
        // A folder of D:\img gives D:\img\liveroute.png; one that already ends in a backslash gets
        // no second.
        if (!path.IsEmpty() && path.GetBuffer()[path.GetLength() - 1] != u'\\') path.Append(u"\\");
        path.Append(kFileName);
        if (WriteFile(path, image, length)) {
            cache->RegisterLooseFile(directory, kFileName);
            name.Assign(kLiveRouteImageName);
        }
    }
    // The copy belongs to this method and is released whether or not the file was written.
    ProgramFree(image);
    return name;
}
