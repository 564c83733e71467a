// The image catalogue: which packs are open, which loose files are known, which variants fit the
// display, and which source wins a key.
#include <string>

#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"

namespace {

constexpr const char* kPackPattern = "*inx";
constexpr const char* kLoosePattern = "*.png";

bool EndsInSeparator(const CWideString& path) {
    const uint32_t n = path.GetLength();
    return n > 0 && (path.GetBuffer()[n - 1] == u'\\' || path.GetBuffer()[n - 1] == u'/');
}

// "C:\Skin" and "C:\Skin\" with "a.png" both give "C:\Skin\a.png". An empty directory would give
// "\a.png", so the scanning methods test for an empty one first.
CWideString Joined(const CWideString& directory, const char16_t* name) {
    CWideString path;
    path = directory;
    if (!EndsInSeparator(directory)) path.Append(u"\\");
    path.Append(name);
    return path;
}

CWideString DirectorySetting(const char* name) {
    CWideString out;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(name, out, true);
    return out;
}

// Classes 5 and 6 use the images of class 3.
int32_t CatalogueClass(int32_t layoutClass) {
    return layoutClass == 5 || layoutClass == 6 ? 3 : layoutClass;
}

} // namespace

// Reads the setting once and keeps the result until ResetImageDirectories lowers the flag. A skin
// directory of "C:\Skin" gives "C:\Skin\User\" for the user images. No lock is taken here, so
// callers hold m_lock.
void ImageCache::ComputeDirectories() {
    if (m_directoriesKnown) return;
    m_skinDir = DirectorySetting("SkinDir");
    m_userImageDir = m_skinDir;
    if (!EndsInSeparator(m_skinDir)) m_userImageDir.Append(u"\\");
    m_userImageDir.Append(u"User\\");
    m_directoriesKnown = true;
}

// The flag goes down first, or ComputeDirectories would return at once with the old paths.
// ScanPacks takes m_lock again while it is held here, so the lock must be re-entrant. Packs are
// reopened but not registered; Rebuild does that.
void ImageCache::ResetImageDirectories() {
    CLockGuard hold(m_lock);
    m_directoriesKnown = false;
    ComputeDirectories();
    ScanPacks();
}

const CWideString& ImageCache::GetSkinDir() {
    CLockGuard hold(m_lock);
    ComputeDirectories();
    return m_skinDir;
}

const CWideString& ImageCache::GetUserImageDir() {
    CLockGuard hold(m_lock);
    ComputeDirectories();
    return m_userImageDir;
}

void ImageCache::ScanPacks() {
    CLockGuard hold(m_lock);
    // Pack entries point at the packs about to be closed: they go first.
    Clear();
    m_packs.Clear();
    // Scan order is rank: for generic images RegisterPackRecord normally keeps the first one under
    // a key, so the skin's packs go before those of the two pic directories. For images of the
    // display's own class the last one wins.
    const bool found = ScanPackDirectory(DirectorySetting("SkinDir"));
    ConfigStore* store = GetConfigStore();
    // Loose files in the skin directory count when no skin pack loaded or when the setting is not
    // 0; RegisterLooseFiles reads the flag.
    m_fileOverrides = !found || (store != nullptr && store->GetInt("Design Settings", "ImgFileOverrides") != 0);
    const CWideString root = DirectorySetting("RootDir");
    CWideString pic;
    pic = root;
    // No separator is added here or in the region path, so the settings must bring their own:
    // "C:\App\" gives "C:\App\pic".
    pic.Append(u"pic");
    ScanPackDirectory(pic);
    CWideString regionPic;
    regionPic = root;
    regionPic.Append(DirectorySetting("RegionDir"));
    regionPic.Append(u"pic");
    ScanPackDirectory(regionPic);
}

// True when at least one pack here loaded and entered the list. A pack that did not load stays in
// m_packs too, but does not count.
bool ImageCache::ScanPackDirectory(const CWideString& directory) {
    CFileSystem* fs = DQorUtil::Instance().GetFileSystem();
    if (fs == nullptr || directory.IsEmpty()) return false;
    CWideString listed;
    listed = directory;
    if (!EndsInSeparator(listed)) listed.Append(u"\\");
    char** names = fs->ListFiles(listed.GetNarrowText(), kPackPattern);
    if (names == nullptr) return false;
    bool any = false;
    for (char** name = names; *name != nullptr; ++name) {
        std::string base = *name;
        const size_t dot = base.rfind('.');
        if (dot != std::string::npos) base.resize(dot);
        CWideString wide;
        wide.AssignNarrow(base.c_str());
        ImagePack* pack = HeapNew<ImagePack>(Joined(listed, wide.GetBuffer()));
        if (pack == nullptr) continue;
        const bool loaded = pack->Loaded();
        // The list owns a pack only once Append succeeds; until then it has to be deleted here.
        if (m_packs.Append(pack) == CPtrArray::kFailed) {
            HeapDelete(pack);
            continue;
        }
        any = any || loaded;
    }
    CFileSystem::FreeFileList(names);
    return any;
}

// With no surface manager the catalogue is built for class 0 without double density. A stretch
// ratio of 1.75 rounds to 2 and turns double density on; one that rounds to 1 or 3 does not.
void ImageCache::SetDisplayClass() {
    int32_t layoutClass = 0;
    bool doubleDensity = false;
    if (CQorSurfaceMgr* manager = GetSurfaceMgr()) {
        const DisplayInfo info = manager->GetDisplayInfo(false);
        layoutClass = info.layoutClass;
        // ScaleX(1) is the stretch ratio, rounded.
        doubleDensity = info.stretch && ScaleLength(info, 1, true) == 2;
    }
    Rebuild(layoutClass, doubleDensity);
}

void ImageCache::SetDisplayForTest(int32_t displayClass, bool doubleDensity) {
    Rebuild(displayClass, doubleDensity);
}

// Class and density are set before anything registers, because Eligible and RemoveForDisplay
// compare against them. Packs go before loose files, so that a file can replace a pack image of
// the same name and flags.
void ImageCache::Rebuild(int32_t layoutClass, bool doubleDensity) {
    CLockGuard hold(m_lock);
    Clear();
    m_displayClass = CatalogueClass(layoutClass);
    m_doubleDensity = doubleDensity;
    RegisterPackImages();
    RegisterLooseFiles();
}

namespace {

struct RecordVisit {
    ImageCache* cache;
    ImagePack* pack;
};

} // namespace

void ImageCache::RegisterPackImages() {
    for (uint32_t i = 0; i < m_packs.Count(); ++i) {
        RecordVisit visit{this, m_packs.GetAt(i)};
        visit.pack->ForEachRecord(
            [](const PackIndexRecord& record, void* argument) {
                auto* v = static_cast<RecordVisit*>(argument);
                PackRecordKey key;
                key.name.AssignNarrow(record.name);
                key.flags = record.flags;
                key.displayClass = record.displayClass;
                key.width = record.width;
                key.height = record.height;
                v->cache->RegisterPackRecord(key, v->pack);
            },
            &visit);
    }
}

// Makes way for a record that suits this display better than what is held. On a class 3 display, a
// class 3 record drops the generic image of the same name and flags, while a class 0 record drops
// nothing. The second branch matters for class 0 displays, where a kFlagVga record does the same
// in double density.
void ImageCache::RemoveForDisplay(const CWideString& name, int32_t flags, int32_t displayClass) {
    if (displayClass != 0 && displayClass == m_displayClass)
        RemoveKey(name, flags, kUnscaled);
    else if (m_doubleDensity && (flags & kFlagVga) && displayClass == m_displayClass)
        RemoveKey(name, flags, kUnscaled);
}

// On a class 3 display without double density, classes 0 and 3 pass, class 4 fails, and anything
// with kFlagVga fails.
bool ImageCache::Eligible(int32_t flags, int32_t displayClass) const {
    return (displayClass == 0 || displayClass == m_displayClass) && (m_doubleDensity || !(flags & kFlagVga));
}

void ImageCache::RegisterPackRecord(const PackRecordKey& record, ImagePack* pack) {
    CLockGuard hold(m_lock);
    RemoveForDisplay(record.name, record.flags, record.displayClass);
    if (!Eligible(record.flags, record.displayClass)) return;
    if (Lookup(record.name, record.flags, kUnscaled) != nullptr) {
        if (record.displayClass == 0) return;
        RemoveKey(record.name, record.flags, kUnscaled);
    }
    PackImageEntry* entry = NewEntry<PackImageEntry>(kPoolPack);
    if (entry == nullptr) return;
    entry->name = record.name;
    entry->flags = record.flags;
    entry->width = record.width;
    entry->height = record.height;
    entry->pack = pack;
    entry->displayClass = record.displayClass;
    Insert(entry);
}

// Later directories win, since RegisterLooseFile replaces whatever holds the key: runtime files
// beat user files, and skin files, when m_fileOverrides lets them in, beat both.
void ImageCache::RegisterLooseFiles() {
    CLockGuard hold(m_lock);
    ComputeDirectories();
    RegisterDirectoryFiles(m_userImageDir, kLoosePattern);
    RegisterDirectoryFiles(DirectorySetting("RuntimeDir"), kLoosePattern);
    if (m_fileOverrides) RegisterDirectoryFiles(m_skinDir, kLoosePattern);
}

void ImageCache::RegisterDirectoryFiles(const CWideString& directory, const char* pattern) {
    CFileSystem* fs = DQorUtil::Instance().GetFileSystem();
    if (fs == nullptr || directory.IsEmpty()) return;
    char** names = fs->ListFiles(directory.GetNarrowText(), pattern);
    if (names == nullptr) return;
    for (char** name = names; *name != nullptr; ++name) {
        CWideString wide;
        wide.AssignNarrow(*name);
        RegisterLooseFile(directory, wide.GetBuffer());
    }
    CFileSystem::FreeFileList(names);
}

// Unlike a pack record, an eligible file takes over its key even when it is generic, so within a
// directory the last one listed wins.
void ImageCache::RegisterLooseFile(const CWideString& directory, const char16_t* fileName) {
    CWideString name;
    uint16_t flags = 0, displayClass = 0;
    ParseImageFileName(fileName, &name, &flags, &displayClass, nullptr);
    CLockGuard hold(m_lock);
    RemoveForDisplay(name, flags, displayClass);
    if (!Eligible(flags, displayClass)) return;
    RemoveKey(name, flags, kUnscaled);
    FileImageEntry* entry = NewEntry<FileImageEntry>(kPoolFile);
    if (entry == nullptr) return;
    entry->path = Joined(directory, fileName);
    entry->name = name;
    entry->flags = flags;
    Insert(entry);
}
