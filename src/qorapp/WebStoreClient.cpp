#include "qorapp/WebStoreClient.h"

#include <cstdio>
#include <ctime>

#include "compress/api/PdsPack.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/FileFunctions.h"
#include "platform/kernel/Clock.h"
#include "qorwebservices/QorServiceCredentials.h"

namespace {

constexpr char16_t kTrackSuffix[] = u".gps";
constexpr char16_t kPackPrefix[] = u"GPSTrackFiles";
constexpr char16_t kPackSuffix[] = u".pds";
constexpr char kStampFormat[] = "%02d%02d%02d%02d%02d%02dGMT";
constexpr char kDateFormat[] = "%02d/%02d/%02d %02d:%02d:%02d GMT";
constexpr char kReportLineEnd[] = "<br>";
constexpr char kClientName[] = "Trovela Client";
constexpr char kClientInfoSection[] = "ClientInfo";
constexpr char kLoginNameKey[] = "LoginName";
constexpr char kDataVersionKey[] = "Data Version:";
// Characters of each device text the report takes.
constexpr int32_t kDeviceTextChars = 255;
constexpr size_t kStampBytes = 32;
// Bytes of one UTF-8 text converted from at most 511 UTF-16 characters.
constexpr size_t kNarrowTextBytes = 2048;

bool EndsInSeparator(const CWideString& path) {
    const uint32_t n = path.GetLength();
    if (n == 0) return false;
    const char16_t last = path.GetBuffer()[n - 1];
    return last == u'\\' || last == u'/';
}

std::tm UtcNow() {
    const std::time_t seconds = std::time_t(platform::ReadUtcSeconds());
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return parts;
}

std::string Utf8(const CWideString& text) {
    std::string out(kNarrowTextBytes, '\0');
    WideToNarrow(text.GetBuffer(), int32_t(text.GetLength()), out.data(), int32_t(out.size()));
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::string Utf8(const char16_t* text) {
    CWideString wide;
    wide.Assign(text != nullptr ? text : u"");
    return Utf8(wide);
}

void AddLine(std::string& report, const char* label, const std::string& value) {
    report += label;
    report += value;
    report += kReportLineEnd;
}

AppHubMember* MakeStoreClient(AppHub*) {
    return HeapNew<WebStoreClient>();
}

} // namespace

WebStoreClient::WebStoreClient() {
    m_proxy.Init(SOAP_IO_DEFAULT, SOAP_IO_DEFAULT);
    m_header.soap_default(m_proxy.Soap());
    m_request.soap_default(m_proxy.Soap());
    m_response.soap_default(m_proxy.Soap());
    m_attachment.soap_default(m_proxy.Soap());
    InitSoap();
    InstallConnectHook();
    if (ConfigStore* store = GetConfigStore())
        store->GetDirectoryString(kGpsTrackFolderKey, m_trackFolder, true);
    LoadEndpoint(kStoreSettingsSection);
}

WebStoreClient::~WebStoreClient() {
    StopWorker();
    ReleasePack();
    m_trackFiles.ClearFrom(0);
    m_proxy.Destroy();
}

void WebStoreClient::ApplyEndpoint(int save) {
    m_proxy.endpoint = EndpointForProxy();
    ReparseUrl();
    if (save == 1) SaveEndpoint(kStoreSettingsSection);
}

void WebStoreClient::SetAuthHeader() {
    LoadAccount(kStoreSettingsSection, kStoreServiceSection);
    Account().Fill(&m_header);
}

CWideString WebStoreClient::TrackPath(const CWideString& name) const {
    CWideString path = m_trackFolder;
    if (!EndsInSeparator(path)) path.Append(u"\\");
    path.Append(name);
    return path;
}

bool WebStoreClient::PackTrackFiles() {
    m_trackFiles.ClearFrom(0);
    CWideString suffix, none;
    suffix.Assign(kTrackSuffix);
    if (File_FindFiles(m_trackFolder, suffix, none, m_trackFiles, nullptr, kFindFiles, nullptr) == 0 ||
        m_trackFiles.Count() == 0)
        return false;
    const std::tm now = UtcNow();
    char stamp[kStampBytes];
    std::snprintf(stamp, sizeof stamp, kStampFormat, now.tm_mon + 1, now.tm_mday, now.tm_year + 1900,
                  now.tm_hour, now.tm_min, now.tm_sec);
    CWideString name;
    name.Assign(kPackPrefix);
    CWideString stampText;
    stampText.AssignNarrow(stamp);
    name.Append(stampText);
    name.Append(kPackSuffix);
    m_packPath = TrackPath(name);
    CDynArray<CWideString*> names(kTrackFilesGrowBy);
    for (uint32_t i = 0; i < m_trackFiles.Count(); ++i)
        if (names.Append(m_trackFiles.GetAt(i)) == CDynArray<CWideString*>::kFailed) return false;
    return Comp_PackFiles(m_trackFolder, names, m_packPath) == 1;
}

bool WebStoreClient::AttachPack() {
    m_attachment.soap_default(m_proxy.Soap());
    m_attachment.__ptr = m_packBuffer;
    m_attachment.__size = int(m_packSize);
    m_attached = true;
    BuildReportText();
    m_request.gpsTracks = &m_attachment;
    m_request.gpsTracksFileName = const_cast<char*>(kUploadAttachmentName);
    m_request.emailBody = const_cast<char*>(m_report.c_str());
    return true;
}

void WebStoreClient::BuildReportText() {
    m_report.clear();
    const std::tm now = UtcNow();
    char date[kStampBytes * 2];
    std::snprintf(date, sizeof date, kDateFormat, now.tm_mon + 1, now.tm_mday, now.tm_year + 1900,
                  now.tm_hour, now.tm_min, now.tm_sec);
    AddLine(m_report, "Date submitted: ", date);
    AddLine(m_report, "Name: ", kClientName);
    AddLine(m_report, "E-Mail: ", Utf8(Config_GetStringObject(kClientInfoSection, kLoginNameKey)));
    AddLine(m_report, "Account ID: ", kClientName);

    char16_t oem[kDeviceTextChars + 1] = {};
    char16_t platformType[kDeviceTextChars + 1] = {};
    char os[kDeviceTextChars + 1] = {};
    CWideString version;
    if (CDevicePlatform* device = GetPlatform()) {
        device->GetDeviceName(oem, kDeviceTextChars);
        int32_t osId = 0;
        device->GetOsName(&osId, os, kDeviceTextChars);
        device->GetPlatformType(platformType, kDeviceTextChars);
        device->GetAppVersionText(version);
    }
    AddLine(m_report, "Device Info: ", Utf8(oem) + " - " + os + " (" + Utf8(platformType) + ")");
    AddLine(m_report, "Trovela Version: ", Utf8(version));
    AddLine(m_report, "Central Version: ", kClientName);

    CWideString gridFolder, dataVersion;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(kGridFolderKey, gridFolder, true);
    Config_GetVersionField(dataVersion, gridFolder, kDataVersionKey);
    AddLine(m_report, "Data Version: ", Utf8(dataVersion));
}

int WebStoreClient::PrepareRequest() {
    bool ok = PackTrackFiles();
    if (ok) {
        // The buffer of an earlier upload goes first.
        ReleasePack();
        m_packSize = File_LoadFile(m_packPath, &m_packBuffer);
        ok = m_packBuffer != nullptr && m_packSize > 0;
    }
    if (ok) ok = AttachPack();
    if (ok) return 1;
    DeletePackFile();
    status = kStatusNothingSent;
    return 0;
}

int WebStoreClient::Invoke() {
    const int result = InvokeWithFallback([&] {
        // A reply's header replaces the context's: the account goes again with every attempt.
        m_proxy.SetHeader(&m_header, nullptr);
        return m_proxy.SubmitGPSTracks(&m_request, &m_response);
    });
    if (result == 0) {
        status = kStatusUploaded;
        return 0;
    }
    DeletePackFile();
    status = kStatusUploadFailed;
    return result;
}

void WebStoreClient::OnWorkerEnd() {
    ReleasePack();
}

void WebStoreClient::ReleasePack() {
    m_request.gpsTracks = nullptr;
    m_request.emailBody = nullptr;
    m_attachment.__ptr = nullptr;
    m_attachment.__size = 0;
    m_attached = false;
    ProgramFree(m_packBuffer);
    m_packBuffer = nullptr;
    m_packSize = 0;
}

void WebStoreClient::DeletePackFile() {
    if (!m_packPath.IsEmpty()) File_Delete(m_packPath);
}

void WebStoreClient::DeleteUploadedTracks() {
    for (uint32_t i = 0; i < m_trackFiles.Count(); ++i)
        if (const CWideString* name = m_trackFiles.GetAt(i)) File_Delete(TrackPath(*name));
    DeletePackFile();
}

void RegisterStoreClient() {
    AppHub::RegisterMaker(HubRow::kStoreClient, &MakeStoreClient);
}

WebStoreClient* GetWebStoreClient() {
    AppHub* hub = GetAppHub();
    return hub != nullptr ? dynamic_cast<WebStoreClient*>(hub->GetStoreClient()) : nullptr;
}
