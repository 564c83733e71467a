// The image cache: every picture the program shows by name, loaded once on first use in the variant
// the request and the display ask for, kept within a memory budget by releasing the least recently
// used. The catalogue (ImageCatalogue.cpp) knows every image of the open packs and the loose files;
// entries without a file of their own (pressed, toggled, disabled, highlighted, mirrored, doubled,
// squished) are derived from the nearest catalogued variant and cached as entries of their own.
//
// Handles: GetImage lends its handle (the cache keeps the reference). A caller that keeps the image
// beyond its immediate drawing asks with ImageRequest::keep, which takes the reference for it inside
// the cache lock, so no trim on another thread can free the image between the lookup and the caller's
// reference; it later calls ImageRef::Release once.
//
// Locks: one re-entrant lock guards the catalogue, the pack list, the counters and the budgets; it is
// held across lookup, decoding, deriving and trimming, and also by ScanPacks, SetDisplayClass and
// ListImageNames, so the drawing and preload threads never read the table while the user-interface
// thread rebuilds it. Event 36 (memory pressure) is sent while the lock is held: handlers of that event
// must not wait for a thread that may need the image cache's lock. The handle pool has its own lock.
//
// Failure: nothing is thrown; a failed allocation makes the request answer null.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/ImagePack.h"

class GraphicsContext;
struct ImageRef;

class ImageCache;

// One catalogue entry; the key is (name, flags, scale), names compared by exact UTF-16 units.
class ImageEntry {
public:
    enum Kind : int32_t { kPlaceholder = 0, kFile = 1, kPack = 2, kDerived = 3, kGenerated = 4 };

    virtual ~ImageEntry();
    // Derived variants leave the catalogue when their image goes.
    virtual bool IsDisposable() const { return false; }
    // Fills image; the preload flag is stored on success. A placeholder always fails.
    virtual bool Load(ImageCache& cache, bool preload);
    virtual Kind GetKind() const { return kPlaceholder; }

    int32_t flags = 0;
    int16_t width = -1;
    int16_t height = -1;
    int32_t scale = 64;
    CWideString name;
    bool preloaded = false;
    ImageRef* image = nullptr; // one owned reference
    uint32_t useStamp = 0;
    ImageEntry* next = nullptr; // bucket chain
    CBlockPool* pool = nullptr; // where the block goes back
};

class FileImageEntry final : public ImageEntry {
public:
    bool Load(ImageCache& cache, bool preload) override;
    Kind GetKind() const override { return kFile; }
    CWideString path;
};

class PackImageEntry final : public ImageEntry {
public:
    bool Load(ImageCache& cache, bool preload) override;
    Kind GetKind() const override { return kPack; }
    ImagePack* pack = nullptr; // not owned
    int32_t displayClass = 0;
};

class DerivedImageEntry final : public ImageEntry {
public:
    bool IsDisposable() const override { return true; }
    bool Load(ImageCache&, bool) override { return false; }
    Kind GetKind() const override { return kDerived; }
};

class GeneratedImageEntry final : public ImageEntry {
public:
    bool Load(ImageCache& cache, bool preload) override;
    Kind GetKind() const override { return kGenerated; }
    int32_t rect[4] = {}; // 26.6
    ShapeSpec shape{};
    GraphicsContext* context = nullptr; // not owned
};

// What GetImage is asked; everything but the name is optional.
struct ImageRequest {
    const char16_t* name = nullptr;
    uint32_t flags = 0;
    const int16_t* size = nullptr; // width, height; required for shapes
    int32_t index = 0;             // with kFlagIndexed
    const DrawStyle* style = nullptr;
    const ShapeSpec* shape = nullptr; // a shape picture rendered on demand (DrawStyle.h)
    GraphicsContext* context = nullptr;
    bool preload = false;
    int16_t* outSize = nullptr; // given: only the size is reported, the answer is null
    bool keep = false;          // the answer carries a reference of the caller's own
};

class ImageCache final : public CEventListener {
public:
    // Image flags: the state bits the file-name suffixes and pack records carry, and two request bits.
    static constexpr uint16_t kFlagDisabled = 0x01;
    static constexpr uint16_t kFlagHighlighted = 0x02;
    static constexpr uint16_t kFlagPressed = 0x04;
    static constexpr uint16_t kFlagToggled = 0x08;
    static constexpr uint16_t kFlagReversedX = 0x10;
    static constexpr uint16_t kFlagVga = 0x20;
    static constexpr uint16_t kFlagSquish = 0x40;
    static constexpr uint16_t kFlagIndexed = 0x100;
    static constexpr uint32_t kDisplayClasses = 12;
    static constexpr uint32_t kStateSuffixes = 7;
    static constexpr uint32_t kExtensions = 5;
    // The extension index when none of the five matched.
    static constexpr uint16_t kNoExtension = 5;
    static constexpr uint32_t kHandlePoolPageBytes = 16 * 1024;
    static constexpr uint32_t kEntryPoolPageBytes = 16 * 1024;
    static constexpr uint32_t kBuckets = 1543;
    static constexpr int32_t kInitialBudgetBytes = 0x200000;
    static constexpr int32_t kInitialPreloadBudgetBytes = 0x100000;
    static constexpr int32_t kUnscaled = 64;

    // Display-class suffixes by layout class ("" for classes without variants of their own), the
    // extensions in the order tried, the state suffixes by flag bit.
    static const char16_t* const kClassSuffixes[kDisplayClasses];
    static const char16_t* const kExtensionNames[kExtensions];
    static const char16_t* const kStateSuffixNames[kStateSuffixes];

    ImageCache();
    ~ImageCache() override;
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    ImageRef* GetImage(const ImageRequest& request);
    // The plain form: a lent handle of the named image in the given state, or null.
    ImageRef* GetImage(const char16_t* name, uint32_t flags = 0, const DrawStyle* style = nullptr);
    // outSize is -1, -1 first; true when a size was found. A loose file is decoded once as a preload.
    bool GetImageSize(const char16_t* name, int16_t* outSize, const DrawStyle* style = nullptr, uint32_t flags = 0,
                      int32_t index = 0);
    bool ImageExists(const char16_t* name);
    // Appends every entry's name, sorted ordinally, without repeats.
    void ListImageNames(OwnedPtrArray<CWideString>& list);
    void ReleasePreloaded();
    bool PreloadAllowed();
    void Clear();
    // Releases least recently used images until bytesInUse is at most the share; a positive share
    // keeps the preloaded images and the two most recently used ones.
    void TrimTo(int32_t percent);
    void TrimToKeepPercent();
    // "Image\KeepPercent" held to 10..90.
    static int32_t KeepPercent();
    void ComputeBudgets();
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;

    // The catalogue (ImageCatalogue.cpp).
    void ScanPacks();
    // Rebuilds the catalogue for the surface manager's current layout class and density.
    void SetDisplayClass();
    const CWideString& GetSkinDir();
    // The image folders taken again from the settings (a new skin) and every pack and loose file
    // catalogued anew from them.
    void ResetImageDirectories();
    const CWideString& GetUserImageDir();
    struct PackRecordKey {
        CWideString name;
        int32_t flags;
        int32_t displayClass;
        int16_t width;
        int16_t height;
    };
    void RegisterPackRecord(const PackRecordKey& record, ImagePack* pack);
    void RegisterLooseFile(const CWideString& directory, const char16_t* fileName);
    void RegisterLooseFiles();
    // A file name read as base name, state suffixes anywhere after it and at most one display-class
    // suffix right before the extension; all comparisons exact. "arrow_pressed_ls.png" gives (arrow,
    // 0x04, class 1, extension 0); "arrow_ls_pressed.png" gives (arrow_ls, 0x04, class 0).
    static void ParseImageFileName(const char16_t* fileName, CWideString* baseName, uint16_t* flags,
                                   uint16_t* displayClass, uint16_t* extension);

    // A fresh handle from the handle pool (count 1, no surfaces), or null.
    ImageRef* NewImageRef();

    // Diagnostics and tests.
    int32_t BytesInUse();
    int32_t PreloadBytes();
    int32_t BudgetBytes();
    int32_t PreloadBudgetBytes();
    int32_t DisplayClass() const { return m_displayClass; }
    bool DoubleDensity() const { return m_doubleDensity; }
    uint32_t EntryCount();
    const ImagePackList& Packs() const { return m_packs; }
    // The entry with exactly this key, or null.
    ImageEntry* PeekEntry(const char16_t* name, int32_t flags, int32_t scale = kUnscaled);
    // Tests set the catalogue's display directly (no surface manager needed).
    void SetDisplayForTest(int32_t displayClass, bool doubleDensity);
    void SetBudgetsForTest(int32_t budgetBytes, int32_t preloadBudgetBytes);
    void SetRightToLeftForTest(int32_t state) { m_rightToLeftForTest = state; }

    // For the entries' loads: a decode that ran out of memory sends event 36 and is tried once more.
    void SendMemoryPressure();
    const char16_t* DefaultExtension() const { return u".png"; }

private:
    template <class E> E* NewEntry(uint32_t poolIndex);
    void DeleteEntry(ImageEntry* entry);
    static uint32_t BucketOf(const CWideString& name, int32_t flags);
    ImageEntry* Lookup(const CWideString& name, int32_t flags, int32_t scale);
    void Insert(ImageEntry* entry);
    // Unlinks the entry with this key and deletes it; nothing when there is none.
    void RemoveKey(const CWideString& name, int32_t flags, int32_t scale);
    void Unlink(ImageEntry* entry);
    ImageEntry* FindEntry(const CWideString& name, int32_t flags, int32_t scale);
    ImageEntry* Fetch(const ImageEntry& probe, const ImageRequest& request, bool query);
    ImageEntry* CreateEntryFor(const ImageEntry& probe, const ImageRequest& request);
    ImageEntry* DeriveVariant(ImageEntry& entry, const ImageEntry& probe, const DrawStyle* style);
    void Stamp(ImageEntry& entry) { entry.useStamp = m_nextStamp++; }
    void TrimIfOver();
    void ReportMissingImage(const CWideString& name);
    void ReleaseImage(ImageEntry& entry);
    bool RightToLeft();
    bool ScanPackDirectory(const CWideString& directory);
    void RegisterPackImages();
    void RegisterDirectoryFiles(const CWideString& directory, const char* pattern);
    void RemoveForDisplay(const CWideString& name, int32_t flags, int32_t displayClass);
    bool Eligible(int32_t flags, int32_t displayClass) const;
    void ComputeDirectories();
    void Rebuild(int32_t layoutClass, bool doubleDensity);

    enum Pool : uint32_t { kPoolPlaceholder, kPoolFile, kPoolPack, kPoolDerived, kPoolGenerated, kPoolCount };

    ImageEntry* m_buckets[kBuckets] = {};
    uint32_t m_entryCount = 0;
    int32_t m_editUi = 0;
    int32_t m_logCategory = -1;
    uint32_t m_nextStamp = 0;
    int32_t m_bytesInUse = 0;
    int32_t m_budgetBytes = kInitialBudgetBytes;
    int32_t m_preloadBytes = 0;
    int32_t m_preloadBudgetBytes = kInitialPreloadBudgetBytes;
    bool m_preloadAllowed = true;
    bool m_allowSquish = false;
    std::atomic<bool> m_budgetKnown{false}; // read before the lock: the first computation runs outside it
    int32_t m_displayClass = 0;
    bool m_doubleDensity = false;
    CBlockPool* m_handlePool = nullptr;
    CBlockPool* m_entryPools[kPoolCount] = {};
    bool m_directoriesKnown = false;
    CWideString m_userImageDir;
    CWideString m_skinDir;
    CritSectionLock m_lock;
    bool m_fileOverrides = false;
    ImagePackList m_packs;
    int32_t m_rightToLeftForTest = -1; // -1: the language module decides
};

template <class E> inline E* ImageCache::NewEntry(uint32_t poolIndex) {
    CBlockPool* pool = m_entryPools[poolIndex];
    void* block = pool ? pool->Alloc() : nullptr;
    if (block == nullptr) return nullptr;
    E* entry = new (block) E();
    entry->pool = pool;
    return entry;
}
