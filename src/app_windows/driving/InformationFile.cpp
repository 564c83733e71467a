#include "app_windows/driving/InformationFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/ConfigStore.h"
#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "ixml.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\"?>\r\n";
constexpr char kFileVersion[] = "1.0.0";
constexpr int32_t kNameChars = 255;
constexpr int32_t kImeiChars = 63;
constexpr int32_t kDeviceIdChars = 127;
constexpr int32_t kDataVersionChars = 127;
constexpr mode_t kOwnerOnly = 0600;
constexpr char kLogCategory[] = "information file";
constexpr uint32_t kLogError = 2;
constexpr char kVersionFile[] = "version.dat";
constexpr char kDataVersionLine[] = "Data Version:";

class Document {
public:
    Document() { ixmlDocument_createDocumentEx(&m_doc); }
    ~Document() {
        if (m_doc != nullptr) ixmlDocument_free(m_doc);
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    bool Valid() const { return m_doc != nullptr; }
    IXML_Node* Root() { return reinterpret_cast<IXML_Node*>(m_doc); }
    IXML_Node* Element(IXML_Node* parent, const char* name) {
        IXML_Element* element = nullptr;
        if (ixmlDocument_createElementEx(m_doc, name, &element) != IXML_SUCCESS || element == nullptr) return nullptr;
        IXML_Node* node = reinterpret_cast<IXML_Node*>(element);
        ixmlNode_appendChild(parent, node);
        return node;
    }
    // An element holding one text node (an empty text when there is none).
    void Value(IXML_Node* parent, const char* name, const std::string& text) {
        IXML_Node* element = Element(parent, name);
        if (element == nullptr) return;
        IXML_Node* node = nullptr;
        if (ixmlDocument_createTextNodeEx(m_doc, text.c_str(), &node) == IXML_SUCCESS && node != nullptr)
            ixmlNode_appendChild(element, node);
    }
    void Number(IXML_Node* parent, const char* name, long long value) { Value(parent, name, std::to_string(value)); }
    // The element printed, without the printer's own declaration: the file's is written before it.
    static std::string Printed(IXML_Node* element) {
        DOMString text = ixmlPrintNode(element);
        std::string out = text != nullptr ? text : "";
        if (text != nullptr) ixmlFreeDOMString(text);
        return out;
    }

private:
    IXML_Document* m_doc = nullptr;
};

std::string Narrow(const char16_t* text, int32_t chars) {
    char out[4 * (kNameChars + 1)] = {};
    WideToNarrow(text, -1, out, int32_t(sizeof out));
    std::string s = out;
    if (int32_t(s.size()) > 4 * chars) s.resize(size_t(4 * chars));
    return s;
}

std::string Cut(const char* text, size_t chars) {
    std::string s = text != nullptr ? text : "";
    if (s.size() > chars) s.resize(chars);
    return s;
}

std::string Directory(ConfigStore* store, const char* key) {
    if (store == nullptr) return {};
    CWideString path;
    store->GetDirectoryString(key, path, true);
    return path.GetNarrowText() != nullptr ? path.GetNarrowText() : "";
}

// The "Data Version:" line of the grid folder's version file, at most 127 characters.
std::string DataVersionIn(const std::string& gridDir) {
    if (gridDir.empty()) return {};
    std::string host;
    if (!platform::fs::ToHostPath((gridDir + kVersionFile).c_str(), &host)) return {};
    std::ifstream in(host);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(kDataVersionLine, 0) != 0) continue;
        std::string value = line.substr(sizeof kDataVersionLine - 1);
        while (!value.empty() && (value.front() == ' ')) value.erase(value.begin());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
        return Cut(value.c_str(), kDataVersionChars);
    }
    return {};
}

void LogFailure(const std::string& path) {
    if (CLogMgr* log = GetLogMgr()) {
        const int32_t category = log->GetCategory(kLogCategory);
        log->Printf(category, kLogError, __FILE__, __LINE__, "cannot write the information file %s", path.c_str());
        log->ReleaseCategory(category);
    }
}

} // namespace

std::string ActiveDatasetOf(const std::string& gridDir) {
    std::string path = gridDir;
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    const size_t last = path.find_last_of("/\\");
    return last == std::string::npos ? path : path.substr(0, last);
}

std::string InformationFileText(CDevicePlatform& platform, const InformationInputs& in) {
    Document doc;
    if (!doc.Valid()) return {};
    IXML_Node* file = doc.Element(doc.Root(), "TrovelaInformationFile");
    doc.Value(file, "FileVersion", kFileVersion);
    IXML_Node* app = doc.Element(file, "AppInfo");
    CWideString version;
    platform.GetAppVersion(version);
    doc.Value(app, "InstallPath", in.installPath);
    doc.Value(app, "AppVersion", version.GetNarrowText() != nullptr ? version.GetNarrowText() : "");
    doc.Value(app, "DataPath", in.dataPath);
    // No content-update service keeps installed entries: the list is empty.
    doc.Element(app, "ContentInfo");
    doc.Value(app, "ActiveDataVersion", in.dataVersion);
    doc.Value(app, "ActiveDataset", ActiveDatasetOf(in.gridDir));
    doc.Value(app, "ActiveSaveDir", in.saveDir);
    doc.Value(app, "GlobalSaveDir", in.globalSaveDir);
    doc.Value(app, "GPSTracks", in.gpsDir);
    doc.Value(app, "SpeechDir", in.speechDir);
    doc.Value(app, "SSOUsername", in.loginName);
    doc.Number(app, "IsPhone", in.isPhone);
    doc.Number(app, "UseOpenGL", in.useOpenGL);
    doc.Number(app, "IsTouchscreen", platform.IsTouchscreen());
    for (const char* name : {"ThemeVersion", "LanguageVersion", "SpeechVersion", "VoiceVersion"})
        doc.Value(app, name, "");

    IXML_Node* device = doc.Element(file, "DeviceInfo");
    char16_t wide[kNameChars + 1] = {};
    platform.GetDeviceName(wide, kNameChars + 1);
    doc.Value(device, "DeviceName", Narrow(wide, kNameChars));
    char os[kNameChars + 1] = {};
    int32_t osId = 0;
    platform.GetOsName(&osId, os, kNameChars + 1);
    doc.Value(device, "OSName", Cut(os, kNameChars));
    doc.Number(device, "OSVersionID", osId);
    uint32_t type = 0, revision = 0, count = 0, oem = 0;
    platform.GetCpuInfo(&type, &revision, &count, &oem);
    doc.Number(device, "CPUType", type);
    doc.Number(device, "CPURevision", revision);
    doc.Number(device, "NumberOfCPUs", count);
    doc.Number(device, "CPU_OEM_ID", oem);
    std::memset(wide, 0, sizeof wide);
    platform.GetPlatformType(wide, kNameChars + 1);
    doc.Value(device, "Platform", Narrow(wide, kNameChars));
    char imei[kImeiChars + 1] = {};
    platform.GetImei(imei, kImeiChars + 1);
    doc.Value(device, "IMEI", Cut(imei, kImeiChars));
    char id[kDeviceIdChars + 1] = {};
    platform.QueryDeviceId(id, kDeviceIdChars + 1);
    doc.Value(device, "DeviceID", Cut(id, kDeviceIdChars));
    doc.Value(device, "ISOLanguage", in.isoLanguage);
    int32_t width = 0, height = 0, bits = 0;
    platform.GetDisplayMetrics(&width, &height, &bits);
    doc.Number(device, "ScreenPixelFormat", bits);
    doc.Number(device, "ScreenOrientation", width > height ? 1 : 0);
    doc.Number(device, "ScreenWidth", width);
    doc.Number(device, "ScreenHeight", height);
    uint64_t storage = 0, ram = 0;
    platform.GetMemorySizes(&storage, &ram);
    doc.Number(device, "FlashStorageSize", (long long)storage);
    doc.Number(device, "RAMSize", (long long)ram);
    return kDeclaration + Document::Printed(file);
}

InformationInputs ProgramInformationInputs() {
    InformationInputs in;
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return in;
    const CWideString runtime = store->GetRuntimeDir();
    in.installPath = runtime.GetNarrowText() != nullptr ? runtime.GetNarrowText() : "";
    in.dataPath = Directory(store, "RootDir");
    in.gridDir = Directory(store, "LRGridDir");
    in.saveDir = Directory(store, "LRSaveDir");
    in.globalSaveDir = Directory(store, "LRGlobalSaveDir");
    in.gpsDir = Directory(store, "LRGPSSaveDir");
    in.speechDir = Directory(store, "SpeechDir");
    char login[kNameChars + 1] = {};
    if (store->GetString("ClientInfo", "LoginName", login, sizeof login) != 0) in.loginName = login;
    in.dataVersion = DataVersionIn(in.gridDir);
    return in;
}

bool WriteInformationFile(const CWideString& path) {
    const std::string device = path.GetNarrowText() != nullptr ? path.GetNarrowText() : "";
    CDevicePlatform* platform = GetPlatform();
    std::string host;
    if (platform == nullptr || !platform::fs::ToHostPath(device.c_str(), &host) || host.empty()) {
        LogFailure(device);
        return false;
    }
    const std::string text = InformationFileText(*platform, ProgramInformationInputs());
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
    // Made the user's alone before a byte goes in; an older file of wider access is narrowed too.
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnly);
    bool written = fd >= 0 && ::fchmod(fd, kOwnerOnly) == 0 && !text.empty() &&
                   ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) LogFailure(device);
    return written;
}
