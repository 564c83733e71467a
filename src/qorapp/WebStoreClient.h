// The store client: sends the user's recorded GPS tracks to the store service. Every ".gps" file of the
// track folder (LRGPSSaveDir) is packed into one PDS pack "GPSTrackFiles<stamp>.pds" in that folder,
// whose bytes go as the base64 attachment "gpstracks.pds" of SubmitGPSTracks with a short report of
// the device and the installed data (eight lines ended by "<br>"). The stamp is the UTC time of the
// program's replaceable clock, "%02d%02d%02d%02d%02d%02dGMT" of month, day, year, hour, minute,
// second.
//
// Status after a call: 0 uploaded (the pack and the tracks stay until DeleteUploadedTracks); 1 nothing
// sent (no track, the pack could not be made or read); 2 every attempt failed. The pack is deleted on
// every failure; the tracks stay for a later attempt.
//
// The account: WebStoreSettings\SoapUserName/SoapPassword, else the service's Username/Password of the
// same section (the client base's rule); the report carries no password.
//
// Threads: Start on the UI thread, the hooks on the worker; DeleteUploadedTracks on the UI thread after
// event 70, when no call runs.
#pragma once

#include <cstdint>
#include <string>

#include "app/AppHub.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "qorapp/WebServiceClient.h"
#include "qorwebservices/StoreServiceProxy.h"

constexpr char kStoreSettingsSection[] = "WebStoreSettings";
constexpr char kGpsTrackFolderKey[] = "LRGPSSaveDir";
constexpr char kGridFolderKey[] = "LRGridDir";
constexpr char kUploadAttachmentName[] = "gpstracks.pds";

// The hub member first: the hub deletes its members through that base.
class WebStoreClient final : public AppHubMember, public WebServiceClient {
public:
    static constexpr int32_t kStatusUploaded = 0;
    static constexpr int32_t kStatusNothingSent = 1;
    static constexpr int32_t kStatusUploadFailed = 2;
    static constexpr uint32_t kTrackFilesGrowBy = 8;

    WebStoreClient();
    ~WebStoreClient() override;

    struct soap* GetSoap() override {
        return m_proxy.Soap();
    }
    void ApplyEndpoint(int save) override;
    void SetAuthHeader() override;
    int PrepareRequest() override;
    int Invoke() override;
    void OnWorkerEnd() override;

    bool PackTrackFiles();
    bool AttachPack();
    void BuildReportText();
    // Deletes the uploaded tracks and the pack; files already gone are passed over.
    void DeleteUploadedTracks();

    const CWideString& PackPath() const { return m_packPath; }
    const CWideString& TrackFolder() const { return m_trackFolder; }
    const std::string& ReportText() const { return m_report; }
    uint32_t TrackFileCount() const { return m_trackFiles.Count(); }

private:
    void ReleasePack();
    void DeletePackFile();
    CWideString TrackPath(const CWideString& name) const;

    StoreServiceProxy m_proxy;
    qor1__AuthHeader m_header;
    _qor1__SubmitGPSTracks m_request;
    _qor1__SubmitGPSTracksResponse m_response;
    uint8_t* m_packBuffer = nullptr;
    uint32_t m_packSize = 0;
    xsd__base64Binary m_attachment;
    bool m_attached = false;
    std::string m_report;
    OwnedPtrArray<CWideString> m_trackFiles{kTrackFilesGrowBy};
    CWideString m_packPath;
    CWideString m_trackFolder;
};

// The hub makes the store client on first use from now on (AppHub::GetStoreClient).
void RegisterStoreClient();
// The hub's store client, made on first use; null without a hub or memory.
WebStoreClient* GetWebStoreClient();
