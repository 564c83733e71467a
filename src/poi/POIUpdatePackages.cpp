#include "poi/POIUpdatePackages.h"

#include <string>
#include <vector>

#include "compress/api/PdsPack.h"
#include "config/ConfigStore.h"
#include "data/DataVersion.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CFileStream.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CThread.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgressHandle.h"
#include "poi/POIImport.h"
#include "poi/POISetManager.h"

namespace {

constexpr const char* kUpdateThreadName = "POISetManager_UpdateSets";
// Sent once an update job ended, with or without a set.
constexpr uint32_t kEventUpdateEnded = 20;
// The version DeriveNames gives a name that carries none.
constexpr const char16_t* kUnversioned = u"0.0.0.1";
constexpr const char16_t* kTempFolderName = u"tmp";
// A pack copied before unpacking is read whole; beyond this it is not a pack of places.
constexpr uint64_t kMostPackBytes = 256ull * 1024 * 1024;

const char16_t* const kPackageExtensions[] = {u"ezp", u"pzp", u"ov2", u"qor", u"csv", u"tsv", u"ecs"};

const struct {
    const char16_t* name;
    int32_t type;
} kContentTypes[] = {{u"DMO", 1},  {u"GRD", 2},  {u"INF", 4},   {u"LMK", 8},   {u"LNG", 16},
                     {u"MAP", 32}, {u"PLY", 64}, {u"POI", 128}, {u"SKN", 256}, {u"VCS", 512}};

CWideString Text(const char16_t* text) {
    CWideString out;
    out.Assign(text);
    return out;
}

void AddSeparator(CWideString& folder) {
    if (folder.IsEmpty()) return;
    const char16_t last = folder.GetBuffer()[folder.GetLength() - 1];
    if (last != u'\\' && last != u'/') folder.Append(u"\\");
}

CWideString Directory(const char* name) {
    CWideString out;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(name, out, true);
    AddSeparator(out);
    return out;
}

// The three folders the packages are looked for in, with their separators; an unset one is empty.
void UpdateFolders(CWideString folders[3]) {
    folders[0] = Directory("LRSaveDir");
    folders[1] = Directory("LRGlobalSaveDir");
    folders[2] = folders[1];
    if (!folders[2].IsEmpty()) {
        folders[2].Append(kTempFolderName);
        folders[2].Append(u"\\");
    }
}

CWideString TempFolder() {
    CWideString folder = Directory("LRGlobalSaveDir");
    if (folder.IsEmpty()) return folder;
    folder.Append(kTempFolderName);
    folder.Append(u"\\");
    return folder;
}

// The plain files of the folder, as full paths, in listing order.
std::vector<CWideString> ListFolder(const CWideString& folder) {
    std::vector<CWideString> out;
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr || folder.IsEmpty()) return out;
    char** names = fs->ListFiles(folder.GetNarrowText(), "*");
    if (names == nullptr) return out;
    for (char** p = names; *p != nullptr; ++p) {
        CWideString path = folder;
        CWideString name;
        name.AssignNarrow(*p);
        path.Append(name);
        if (fs->IsFile(path.GetBuffer())) out.push_back(path);
    }
    CFileSystem::FreeFileList(names);
    return out;
}

bool HasPackageExtension(const CWideString& path) {
    return UpdatePackages::IsPackageExtension(UpdatePackages::ExtensionOf(UpdatePackages::FileNameOf(path)));
}

// A copy into the folder (the unpacking deletes the pack it reads; the user's file stays until its
// import completed).
bool CopyInto(const CWideString& source, const CWideString& target) {
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr) return false;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (fs->ReadWholeFile(source.GetBuffer(), &bytes, &size, kMostPackBytes) != CFileSystem::kFileRead)
        return false;
    CFileStream out(target, kOpenWrite, kKindBinary, 0, nullptr);
    bool written = out.Open() == 0 && out.Write(bytes, 1, uint32_t(size)) == uint32_t(size);
    out.Close();
    ProgramFree(bytes);
    if (!written) fs->DeleteFile(target.GetBuffer());
    return written;
}

// Unpacks the pack into the temporary folder: the file of a package kind it held, or empty.
CWideString UnpackPack(const CWideString& pack, const CWideString& temp) {
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr) return CWideString();
    std::vector<CWideString> before = ListFolder(temp);
    uint32_t count = 0, total = 0;
    Comp_DecompressFile(pack.GetNarrowText(), temp.GetNarrowText(), &count, &total);
    if (count == 0) return CWideString();
    // The file the pack held: one that was not in the folder before, else any of a package kind.
    CWideString any;
    for (const CWideString& path : ListFolder(temp)) {
        if (!HasPackageExtension(path) ||
            UpdatePackages::ExtensionOf(UpdatePackages::FileNameOf(path)).EqualsText(u"pzp"))
            continue;
        bool old = false;
        for (const CWideString& b : before)
            old = old || b.Equals(path);
        if (!old) return path;
        if (any.IsEmpty()) any = path;
    }
    return any;
}

struct UpdateJobRecord {
    int32_t setId = -1;
    UpdateJob job;
    ProgressHandle progress;
    POISetManager* manager = nullptr;
};

uint32_t UpdateSetsThreadProc(void* arg) {
    auto* record = static_cast<UpdateJobRecord*>(arg);
    if (record == nullptr) return 0;
    POISetManager* manager = record->manager;
    bool applied = false;
    if (POISet* set = manager->RemoveSet(record->setId)) {
        record->job.progress = &record->progress;
        set->ApplyUpdate(record->job);
        manager->AddSet(&set);
        applied = !record->progress.IsCancelled();
    }
    if (applied) manager->MarkPackageApplied(record->job.path);
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventUpdateEnded, nullptr);
    HeapDelete(record);
    return 0;
}

} // namespace

// ---- names ----

namespace UpdatePackages {

int32_t ContentTypeOf(const CWideString& firstPart) {
    CWideString upper = firstPart;
    upper.MakeUpper();
    for (const auto& t : kContentTypes)
        if (upper.EqualsText(t.name)) return t.type;
    return 0;
}

CWideString ExtensionOf(const CWideString& fileName) {
    const int32_t dot = fileName.ReverseFind(u".");
    return dot < 0 ? CWideString() : fileName.Mid(dot + 1);
}

bool IsPackageExtension(const CWideString& extension) {
    for (const char16_t* e : kPackageExtensions)
        if (extension.EqualsText(e)) return true;
    return false;
}

CWideString FileNameOf(const CWideString& path) {
    const int32_t slash = path.ReverseFindOneOf(u"\\/");
    return slash < 0 ? path : path.Mid(slash + 1);
}

CWideString StripExtension(const CWideString& fileName) {
    const int32_t dot = fileName.ReverseFind(u".");
    return dot < 0 ? fileName : fileName.Mid(0, dot);
}

} // namespace UpdatePackages

bool UpdatePackage::ReadNameParts(const CWideString& fileName, CWideString parts[3]) {
    const CWideString stem = UpdatePackages::StripExtension(fileName);
    const int32_t first = stem.Find(u"_");
    if (first < 0) return false;
    const int32_t second = stem.Find(u"_", first + 1);
    if (second < 0 || stem.Find(u"_", second + 1) >= 0) return false;
    parts[0] = stem.Mid(0, first);
    parts[1] = stem.Mid(first + 1, second - first - 1);
    parts[2] = stem.Mid(second + 1);
    return true;
}

CWideString UpdatePackage::MakeSetName(const CWideString parts[3]) {
    CWideString out;
    if (parts[0].IsEmpty() || parts[1].IsEmpty()) return out;
    out = parts[0];
    out.Append(u"_");
    out.Append(parts[1]);
    return out;
}

void UpdatePackage::DeriveNames(const CWideString& filePath, CWideString& name, CWideString& dataVersion) {
    const CWideString file = UpdatePackages::FileNameOf(filePath);
    CWideString parts[3];
    if (ReadNameParts(file, parts) &&
        UpdatePackages::ContentTypeOf(parts[0]) == UpdatePackages::kContentTypePOI) {
        CWideString set = MakeSetName(parts);
        if (!set.IsEmpty() && !parts[2].IsEmpty()) {
            name = set;
            dataVersion = parts[2];
            return;
        }
    }
    name = UpdatePackages::StripExtension(file);
    dataVersion = Text(kUnversioned);
}

// ---- the manager's package list ----

int32_t POISetManager::FindUpdatePackages() {
    std::vector<UpdatePackage> found;
    CWideString folders[3];
    UpdateFolders(folders);
    const CWideString temp = TempFolder();
    CFileSystem* fs = GetFileSystem();
    {
        // Nothing in the walk returns: the lock is let go at its end.
        m_lock.LockShared();
        for (const CWideString& folder : folders) {
            for (const CWideString& path : ListFolder(folder)) {
                const CWideString file = UpdatePackages::FileNameOf(path);
                const CWideString extension = UpdatePackages::ExtensionOf(file);
                if (!UpdatePackages::IsPackageExtension(extension)) continue;
                bool listed = false;
                for (const UpdatePackage& p : found)
                    listed = listed || p.sourcePath.Equals(path) || p.path.Equals(path);
                if (listed) continue;

                UpdatePackage package;
                package.sourcePath = path;
                CWideString parts[3];
                if (UpdatePackage::ReadNameParts(file, parts)) {
                    package.setName = UpdatePackage::MakeSetName(parts);
                    package.dataVersion = parts[2];
                }
                // A name with '_' in odd places names its set as a plain file does.
                if (package.setName.IsEmpty()) {
                    package.setName = UpdatePackages::StripExtension(file);
                    package.dataVersion.Release();
                }
                if (package.setName.IsEmpty()) continue;

                if (POISet* set = FindSetById(FindSetIdByDisplayName(package.setName))) {
                    const int32_t order = DataVersion::Compare(package.dataVersion, set->GetDataVersion());
                    if (order == 0) continue;
                    if (order < 0) {
                        if (fs != nullptr) fs->DeleteFile(path.GetBuffer());
                        continue;
                    }
                }

                package.path = path;
                const bool ezp = extension.EqualsText(u"ezp");
                CWideString pack;
                if (extension.EqualsText(u"pzp") && !temp.IsEmpty() && fs != nullptr) {
                    fs->CreateDirectoryTree(temp.GetBuffer());
                    CWideString copy = temp;
                    copy.Append(file);
                    if (!copy.Equals(path) && CopyInto(path, copy))
                        pack = copy;
                    else if (copy.Equals(path))
                        pack = path;
                    if (pack.IsEmpty()) continue;
                } else if (ezp && !temp.IsEmpty() && fs != nullptr) {
                    fs->CreateDirectoryTree(temp.GetBuffer());
                    if (UnpackEzpFile(path, CWideString(), temp) == 1) {
                        for (const CWideString& entry : ListFolder(temp))
                            if (UpdatePackages::ExtensionOf(UpdatePackages::FileNameOf(entry))
                                    .EqualsText(u"pzp")) {
                                pack = entry;
                                break;
                            }
                        // Unscrambled, but no pack inside: nothing to import.
                        if (pack.IsEmpty()) continue;
                    }
                }
                if (!pack.IsEmpty()) {
                    package.path = UnpackPack(pack, temp);
                    if (package.path.IsEmpty()) continue;
                }
                found.push_back(package);
            }
        }
        m_lock.Unlock();
    }
    CLockGuard hold(m_packagesLock);
    m_packages.clear();
    for (UpdatePackage& p : found)
        m_packages.push_back(p);
    m_packageIndex = -1;
    return int32_t(m_packages.size());
}

void POISetManager::AddUpdatePackage(const UpdatePackage& package) {
    CLockGuard hold(m_packagesLock);
    m_packages.push_back(package);
    if (m_packages.back().sourcePath.IsEmpty()) m_packages.back().sourcePath = package.path;
}

int32_t POISetManager::PackageCount() {
    CLockGuard hold(m_packagesLock);
    return int32_t(m_packages.size());
}

int32_t POISetManager::AdvancePackage() {
    CLockGuard hold(m_packagesLock);
    if (m_packageIndex < int32_t(m_packages.size())) ++m_packageIndex;
    return m_packageIndex;
}

bool POISetManager::CurrentPackage(UpdatePackage& out) {
    CLockGuard hold(m_packagesLock);
    if (m_packageIndex < 0 || m_packageIndex >= int32_t(m_packages.size())) return false;
    out = m_packages[size_t(m_packageIndex)];
    return true;
}

void POISetManager::MarkPackageApplied(const CWideString& path) {
    CLockGuard hold(m_packagesLock);
    for (UpdatePackage& p : m_packages)
        if (p.path.Equals(path)) p.applied = true;
}

void POISetManager::DeleteConsumedPackages() {
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr) return;
    CLockGuard hold(m_packagesLock);
    // Only what was imported: a cancelled or failed file waits for the next start. A versioned file
    // stays too; its set's version skips it from now on.
    for (const UpdatePackage& p : m_packages)
        if (p.applied && p.dataVersion.IsEmpty() && HasPackageExtension(p.sourcePath))
            fs->DeleteFile(p.sourcePath.GetBuffer());
}

void POISetManager::FinishUpdates() {
    WaitForUpdateThread();
    if (CFileSystem* fs = GetFileSystem()) {
        for (const char* name : {"LRSaveDir", "LRGlobalSaveDir"}) {
            CWideString temp = Directory(name);
            if (temp.IsEmpty()) continue;
            temp.Append(kTempFolderName);
            fs->DeleteDirectoryContents(temp, Text(u"*"), false);
            fs->RemoveDirectoryNarrow(temp.GetNarrowText());
        }
    }
    DeleteConsumedPackages();
    CLockGuard hold(m_packagesLock);
    m_packages.clear();
    m_packageIndex = kPackageIndexIdle;
}

CThread* POISetManager::StartUpdateSets(int32_t setId, ProgressHandle* progress) {
    auto* record = HeapNew<UpdateJobRecord>();
    if (record == nullptr) return nullptr;
    record->setId = setId;
    record->manager = this;
    record->progress.Copy(progress);
    {
        UpdatePackage package;
        if (CurrentPackage(package)) {
            record->job.path = package.path;
            record->job.setName = package.setName;
            record->job.dataVersion = package.dataVersion;
        }
    }
    CLockGuard hold(m_threadLock);
    if (m_updateThread) {
        if (!m_updateThread->EndedEvent().IsSet()) {
            HeapDelete(record);
            return m_updateThread;
        }
        CThread::StopAndRelease(m_updateThread, true, false, CThread::kNoTimeLimit);
        m_updateThread = nullptr;
    }
    m_updateThread = StartThread(kUpdateThreadName, &UpdateSetsThreadProc, record, CThread::kPriorityNormal,
                                 CThread::kDefaultStackBytes);
    if (m_updateThread && m_updateThread->Handle() == nullptr) {
        m_updateThread->Release();
        m_updateThread = nullptr;
    }
    if (m_updateThread == nullptr) HeapDelete(record);
    return m_updateThread;
}

void POISetManager::WaitForUpdateThread() {
    CLockGuard hold(m_threadLock);
    if (m_updateThread) CThread::StopAndRelease(m_updateThread, true, false, CThread::kNoTimeLimit);
    m_updateThread = nullptr;
}
