// The image cache: lookup with the variant search, loading, derived variants and the budgets.
#include "grfxengine/ImageCache.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/CSyncLock.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MemoryBudget.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/ShapeItem.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "language/Language.h"

namespace {

// The constructor passes the count 2 beside this array and OnEvent tests for the same two ids, so
// a new event has to be added in all three places.
constexpr uint32_t kCacheEvents[] = {kEventMemoryPressure, kEventReleaseCaches};
constexpr uint32_t kFlagMultiplier = 59;
// Keeps the seven low flag bits, which are the state, mirror, density and squish bits.
// kFlagIndexed (0x100) falls outside, so it shapes the name but never becomes part of a key.
constexpr int32_t kRequestFlagMask = 0x7F;
constexpr int32_t kKeepDefault = 50;
constexpr int32_t kKeepMin = 10;
constexpr int32_t kKeepMax = 90;
constexpr int32_t kPercent = 100;
constexpr int32_t kEditUiAutotest = 3;
constexpr int32_t kEditUiLog = 2;
constexpr int32_t kFixedOne = 64; // 26.6

int32_t ReadInt(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : 0;
}

// The cost is worked out from the picture's dimensions. The counters add and subtract this same
// figure, so an image's width and height must not change while it is counted. The result is capped
// because the counters are 32-bit; null costs 0.
int32_t Bytes(const ImageRef* image) {
    return image ? int32_t(std::min<int64_t>(ImageRef::BudgetBytes(image->width, image->height), INT32_MAX)) : 0;
}

int16_t Clamp16(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// The integers and the length are compared first, so the text comparison runs only for names of
// equal length and never reads past the shorter one.
bool SameKey(const ImageEntry& e, const CWideString& name, int32_t flags, int32_t scale) {
    return e.flags == flags && e.scale == scale && e.name.GetLength() == name.GetLength() &&
           std::char_traits<char16_t>::compare(e.name.GetBuffer(), name.GetBuffer(), name.GetLength()) == 0;
}

// Fills the entry's image from a fresh handle; decode runs once more after the memory-pressure event
// when it ran out of memory, so this cache and every other drop what they can in between.
template <class F> bool LoadInto(ImageCache& cache, ImageEntry& entry, bool preload, bool takeSize, F decode) {
    // Decoding goes into a new handle and not into the entry, so a failure leaves the entry's
    // image, size and preload flag as they were.
    ImageRef* handle = cache.NewImageRef();
    if (handle == nullptr) return false;
    int result = decode(handle);
    if (result == kSurfaceNoMemory) {
        // Sending the event comes back into this cache through OnEvent, which trims to 0 while
        // Fetch is still working on this entry. TrimTo skips entries without an image, so the one
        // being loaded is neither released nor deleted.
        cache.SendMemoryPressure();
        result = decode(handle);
    }
    if (result != 0) {
        ImageRef::Release(handle);
        return false;
    }
    ImageRef::Release(entry.image);
    entry.image = handle;
    // Only loose files take their size from the decoded picture. Pack and generated entries pass
    // false and keep the width and height they already carry.
    if (takeSize) {
        entry.width = Clamp16(handle->width);
        entry.height = Clamp16(handle->height);
    }
    entry.preloaded = preload;
    return true;
}

} // namespace

// ---- entries ----

ImageEntry::~ImageEntry() {
    image = ImageRef::Release(image);
}

bool ImageEntry::Load(ImageCache&, bool) {
    return false;
}

bool FileImageEntry::Load(ImageCache& cache, bool preload) {
    return LoadInto(cache, *this, preload, true,
                    [this](ImageRef* handle) { return ImageRef::LoadFromFile(handle, path.GetBuffer()); });
}

bool PackImageEntry::Load(ImageCache& cache, bool preload) {
    if (pack == nullptr) return false;
    // This string has to stay in scope until Find returns, because the key holds only a pointer to
    // its characters.
    const std::string narrow = name.GetNarrowText();
    PackIndexRecord key;
    key.name = narrow.c_str();
    key.flags = int16_t(flags);
    key.displayClass = uint8_t(displayClass);
    const PackIndexRecord* record = pack->Find(key);
    if (record == nullptr || record->dataLength == 0) return false;
    const uint8_t* bytes = pack->ReadData(record->dataOffset, record->dataLength);
    if (bytes == nullptr) return false;
    const uint32_t length = record->dataLength;
    const bool loaded = LoadInto(cache, *this, preload, false, [bytes, length](ImageRef* handle) {
        return ImageRef::LoadFromMemory(handle, bytes, length);
    });
    // Freed after LoadInto returns and not inside the decode, since the decode may run a second
    // time on the same bytes. This line is reached on success and on failure alike.
    pack->FreeData(bytes);
    return loaded;
}

bool GeneratedImageEntry::Load(ImageCache& cache, bool preload) {
    if (context == nullptr) return false;
    // Unknown kinds are turned away before a handle is made. That is what lets the default branch
    // of the switch below stand for the roundabout alone.
    if (shape.kind != kShapeRectangle && shape.kind != kShapeEllipse && shape.kind != kShapeTurnArrow &&
        shape.kind != kShapeRoundabout)
        return false;
    const Rect area{rect[0], rect[1], rect[2], rect[3]};
    return LoadInto(cache, *this, preload, false, [this, &area](ImageRef* made) {
        // Creation and painting both answer with a surface result code, so running out of memory
        // in either one leads to the retry in LoadInto.
        const int created = ImageRef::Create(made, width, height, true);
        if (created != 0) return created;
        switch (shape.kind) {
        case kShapeRectangle:
            return RectItem(*context, area).Paint(nullptr, made->bitmap, made->mask);
        case kShapeEllipse:
            return EllipseItem(*context, area).Paint(nullptr, made->bitmap, made->mask);
        case kShapeTurnArrow:
            return TurnArrowItem(*context, area, shape.kind, shape.param1, shape.param2)
                .Paint(nullptr, made->bitmap, made->mask);
        default:
            return RoundaboutItem(*context, area, shape.kind, shape.param1, shape.param2)
                .Paint(nullptr, made->bitmap, made->mask);
        }
    });
}

// ---- construction ----

ImageCache::ImageCache() : CEventListener(kCacheEvents, 2) {
    m_handlePool = HeapNew<CBlockPool>(uint32_t(sizeof(ImageRef)), CSyncLock::kCriticalSection, kHandlePoolPageBytes);
    // The sizes stand in the order of the Pool enumeration, because NewEntry picks a pool by that
    // index. A wrong order would hand out blocks of another class's size.
    const uint32_t sizes[kPoolCount] = {uint32_t(sizeof(ImageEntry)), uint32_t(sizeof(FileImageEntry)),
                                        uint32_t(sizeof(PackImageEntry)), uint32_t(sizeof(DerivedImageEntry)),
                                        uint32_t(sizeof(GeneratedImageEntry))};
    for (uint32_t i = 0; i < kPoolCount; ++i)
        m_entryPools[i] = HeapNew<CBlockPool>(sizes[i], CSyncLock::kCriticalSection, kEntryPoolPageBytes);
    m_editUi = ReadInt("User Settings", "EditUI");
    m_allowSquish = ReadInt("Image", "AllowSquish") != 0;
    const int32_t startupKB = ReadInt("Cache", "ForceStartupMemoryAvailKB");
    const int32_t runtimeKB = ReadInt("Cache", "ForceRuntimeMemoryAvailKB");
    // The configured sizes count only as a pair: when either is 0 or missing, the memory budget is
    // left alone.
    if (startupKB != 0 && runtimeKB != 0)
        if (MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget())
            budget->SetConfiguredSizes(startupKB, runtimeKB);
    ScanPacks();
    if (m_editUi == kEditUiLog)
        if (CLogMgr* log = DQorUtil::Instance().GetLogMgr()) m_logCategory = log->FindOrAddCategory("ImageCache");
    // Subscribing comes last, so an event finds the pools created and the packs scanned.
    Subscribe();
}

ImageCache::~ImageCache() {
    // Teardown order matters. Events stop first, then Clear destroys the entries while their pools
    // still exist. The packs go after the entries that point to them, and the handle pool goes
    // last because the entries' images live in it.
    Unsubscribe();
    Clear();
    m_packs.Clear();
    for (CBlockPool*& pool : m_entryPools) HeapDelete(pool);
    HeapDelete(m_handlePool);
}

ImageRef* ImageCache::NewImageRef() {
    return m_handlePool ? ImageRef::New(m_handlePool) : nullptr;
}

void ImageCache::DeleteEntry(ImageEntry* entry) {
    if (entry == nullptr) return;
    // The pool pointer lives inside the entry, so it is read before the destructor runs. The
    // destructor releases the image but does not touch the byte counters; a caller that keeps the
    // counters must use ReleaseImage first.
    CBlockPool* pool = entry->pool;
    entry->~ImageEntry();
    pool->Free(entry);
}

// ---- the table ----

uint32_t ImageCache::BucketOf(const CWideString& name, int32_t flags) {
    // The scale is left out of the hash, so entries that differ only in scale share a chain. A
    // change to name or flags moves the bucket, so neither may be altered while an entry is
    // linked.
    const uint32_t hash = HashImageName(name.GetBuffer(), int32_t(name.GetLength()));
    return (hash ^ (uint32_t(flags) * kFlagMultiplier)) % kBuckets;
}

ImageEntry* ImageCache::Lookup(const CWideString& name, int32_t flags, int32_t scale) {
    for (ImageEntry* e = m_buckets[BucketOf(name, flags)]; e != nullptr; e = e->next)
        if (SameKey(*e, name, flags, scale)) return e;
    return nullptr;
}

// Puts the entry at the head of its chain without looking for an equal key. Fetch calls it only
// after a search has failed or for a variant whose exact key was not found.
void ImageCache::Insert(ImageEntry* entry) {
    ImageEntry*& head = m_buckets[BucketOf(entry->name, entry->flags)];
    entry->next = head;
    head = entry;
    ++m_entryCount;
}

void ImageCache::Unlink(ImageEntry* entry) {
    // Walks the links and not the entries, so removing the head of a chain needs no special case.
    // An entry that is not in the table leaves the count unchanged.
    for (ImageEntry** link = &m_buckets[BucketOf(entry->name, entry->flags)]; *link != nullptr;
         link = &(*link)->next)
        if (*link == entry) {
            *link = entry->next;
            entry->next = nullptr;
            --m_entryCount;
            return;
        }
}

void ImageCache::RemoveKey(const CWideString& name, int32_t flags, int32_t scale) {
    ImageEntry* entry = Lookup(name, flags, scale);
    if (entry == nullptr) return;
    Unlink(entry);
    // ReleaseImage takes the bytes off the right counter, which deleting the entry alone would not
    // do.
    if (entry->image) ReleaseImage(*entry);
    DeleteEntry(entry);
}

// The lock ends with the call, so the pointer is good only until something trims, clears or
// rebuilds the table.
ImageEntry* ImageCache::PeekEntry(const char16_t* name, int32_t flags, int32_t scale) {
    CWideString key;
    key.Assign(name);
    CLockGuard hold(m_lock);
    return Lookup(key, flags, scale);
}

uint32_t ImageCache::EntryCount() {
    CLockGuard hold(m_lock);
    return m_entryCount;
}

// Finds the nearest source by counting down from the wanted flags and trying only values whose
// bits are all among them. For 0x24 (double density, pressed) the order is 0x24, 0x20, 0x04, 0x00,
// so a plain double-density picture wins over a pressed one of single density. Each value is tried
// at the wanted scale first and then unscaled. Zero is a subset of everything, so the loop ends
// there.
ImageEntry* ImageCache::FindEntry(const CWideString& name, int32_t flags, int32_t scale) {
    if (flags < 0) return nullptr;
    for (int32_t t = flags;; --t) {
        if ((t | flags) != flags) continue;
        if (ImageEntry* e = Lookup(name, t, scale)) return e;
        if (scale != kUnscaled)
            if (ImageEntry* e = Lookup(name, t, kUnscaled)) return e;
        if (t == 0) return nullptr;
    }
}

// ---- requests ----

bool ImageCache::RightToLeft() {
    // A test value of 0 or more replaces the language's answer; -1 lets the language decide.
    if (m_rightToLeftForTest >= 0) return m_rightToLeftForTest != 0;
    return LanguageIsArabic();
}

ImageRef* ImageCache::GetImage(const char16_t* name, uint32_t flags, const DrawStyle* style) {
    ImageRequest request;
    request.name = name;
    request.flags = flags;
    request.style = style;
    return GetImage(request);
}

ImageRef* ImageCache::GetImage(const ImageRequest& request) {
    // An empty name and a single space both mean no picture. They return before any entry is made,
    // so they leave no placeholder and report nothing missing.
    if (request.name == nullptr || request.name[0] == 0 || (request.name[0] == u' ' && request.name[1] == 0))
        return nullptr;
    if (!m_budgetKnown) ComputeBudgets();
    int32_t flags = int32_t(request.flags) & kRequestFlagMask;
    // The mirror bit is dropped outside right-to-left languages, so callers can ask for mirroring
    // unconditionally and still share the unmirrored entry.
    if (!RightToLeft()) flags &= ~int32_t(kFlagReversedX);
    // The probe is an ordinary entry on the stack that carries the wanted key and size. It is
    // never linked into the table and owns no image.
    ImageEntry probe;
    probe.name.Assign(request.name);
    // Name "flag" with index 3 becomes "flag_3". Without kFlagIndexed the index is ignored.
    if (request.flags & kFlagIndexed) {
        const std::string digits = std::to_string(request.index);
        probe.name.Append(u"_");
        probe.name.Append(std::u16string(digits.begin(), digits.end()).c_str());
    }
    if (request.size) {
        probe.width = request.size[0];
        probe.height = request.size[1];
    }
    const bool squish = (flags & kFlagSquish) != 0;
    int32_t scale = kUnscaled;
    if (squish && m_allowSquish)
        if (CQorSurfaceMgr* manager = GetSurfaceMgr()) scale = manager->GetDisplayInfo(false).scale;

    CLockGuard hold(m_lock);
    if (m_doubleDensity) flags |= kFlagVga;
    // Squish is not kept as a flag in the key; the scale stands for it. When squishing is off or
    // the display reports no positive scale, the request therefore shares the ordinary unscaled
    // entry.
    probe.flags = flags & ~int32_t(kFlagSquish);
    probe.scale = scale > 0 ? scale : kUnscaled;
    if (request.outSize) {
        int16_t* out = request.outSize;
        out[0] = out[1] = -1;
        // The size the drawn variant will have: a source without the density or scale is derived to it.
        auto measure = [&](const ImageEntry& entry, int32_t w, int32_t h) {
            // Must choose between doubling and scaling just as DeriveVariant does, or the reported
            // size would differ from the drawn one. At scale 48 a width of 30 gives 30 * 48 >> 6 =
            // 22. An entry that already has the wanted key is reported as it is, and -1 stays
            // unknown.
            if (w != -1 && h != -1 && ((probe.flags & ~entry.flags) != 0 || probe.scale != entry.scale)) {
                if ((probe.flags & kFlagVga) && !(entry.flags & kFlagVga)) {
                    w *= 2;
                    h *= 2;
                } else if (probe.scale != kUnscaled) {
                    w = (w * probe.scale) >> 6;
                    h = (h * probe.scale) >> 6;
                }
            }
            out[0] = Clamp16(w);
            out[1] = Clamp16(h);
        };
        // The query form finds or creates the entry but decodes nothing, so a pack or shape size
        // costs no image memory.
        ImageEntry* entry = Fetch(probe, request, true);
        if (entry != nullptr) measure(*entry, entry->width, entry->height);
        if (out[0] == -1 && out[1] == -1) {
            // A loose file's size is known once it is decoded (as a preload), and is derived the same way.
            entry = Fetch(probe, request, false);
            if (entry != nullptr && entry->image != nullptr) measure(*entry, entry->image->width, entry->image->height);
        }
        return nullptr;
    }
    ImageEntry* entry = Fetch(probe, request, false);
    ImageRef* image = entry ? entry->image : nullptr;
    if (image != nullptr && request.keep) ImageRef::AddRef(image);
    return image;
}

ImageEntry* ImageCache::CreateEntryFor(const ImageEntry& probe, const ImageRequest& request) {
    const char16_t* name = probe.name.GetBuffer();
    const size_t n = probe.name.GetLength();
    // The first backslash is taken as the separator, and a slash only if there is none. It must
    // not be the first character: "icons\a.png" may be a file path, while "\a.png" falls through
    // to the other cases.
    const char16_t* back = std::char_traits<char16_t>::find(name, n, u'\\');
    const char16_t* separator = back ? back : std::char_traits<char16_t>::find(name, n, u'/');
    CFileSystem* fs = DQorUtil::Instance().GetFileSystem();
    if (separator != nullptr && separator > name && fs != nullptr && fs->IsFile(name)) {
        // The file's flags stay 0 and its scale unscaled whatever was asked, since the file on
        // disk is the plain picture. A pressed or doubled request is then derived from it.
        FileImageEntry* file = NewEntry<FileImageEntry>(kPoolFile);
        if (file == nullptr) return nullptr;
        file->name = probe.name;
        file->path = probe.name;
        return file;
    }
    if (request.shape != nullptr && request.shape->kind != 0 && request.size != nullptr) {
        GeneratedImageEntry* shape = NewEntry<GeneratedImageEntry>(kPoolGenerated);
        if (shape == nullptr) return nullptr;
        shape->name = probe.name;
        shape->flags = probe.flags;
        shape->width = request.size[0];
        shape->height = request.size[1];
        // The rectangle starts at 0, 0 and is in 1/64 pixel: a width of 20 becomes 1280.
        shape->rect[2] = request.size[0] * kFixedOne;
        shape->rect[3] = request.size[1] * kFixedOne;
        shape->shape = *request.shape;
        shape->context = request.context;
        return shape;
    }
    // An unknown name gets a placeholder that stays in the table. The next request for the same
    // key finds it and fails in Load without another file check.
    ImageEntry* placeholder = NewEntry<ImageEntry>(kPoolPlaceholder);
    if (placeholder == nullptr) return nullptr;
    placeholder->name = probe.name;
    placeholder->flags = probe.flags;
    return placeholder;
}

ImageEntry* ImageCache::Fetch(const ImageEntry& probe, const ImageRequest& request, bool query) {
    CLockGuard hold(m_lock);
    ImageEntry* entry = FindEntry(probe.name, probe.flags, probe.scale);
    if (entry == nullptr) {
        ImageEntry* made = CreateEntryFor(probe, request);
        if (made == nullptr) return nullptr;
        Insert(made);
        // The search is repeated because the new entry's key may differ from the probe's, as with
        // a loose file, whose flags are 0.
        entry = FindEntry(probe.name, probe.flags, probe.scale);
        if (entry == nullptr) return nullptr;
    }
    if (query) return entry;
    if (entry->image != nullptr) {
        // A preload of an image already in memory changes nothing, not even its stamp, so
        // preloading does not make pictures look recently used.
        if (!request.preload) {
            Stamp(*entry);
            // The first real use moves the image from the preload account to the one in use. With
            // 5000 bytes preloaded, using a 1000-byte image leaves 4000 there and adds 1000 to the
            // bytes in use, which may in turn call for a trim.
            if (entry->preloaded) {
                const int32_t bytes = Bytes(entry->image);
                m_preloadBytes -= bytes;
                m_bytesInUse += bytes;
                entry->preloaded = false;
                if (m_preloadBytes < m_preloadBudgetBytes) m_preloadAllowed = true;
            }
            TrimIfOver();
        }
    } else if (entry->Load(*this, request.preload)) {
        const int32_t bytes = Bytes(entry->image);
        if (request.preload) {
            m_preloadBytes += bytes;
            // Reaching the preload budget only clears the flag that PreloadAllowed reports; this
            // load stands, and Fetch does not test the flag itself.
            if (m_preloadBytes >= m_preloadBudgetBytes) m_preloadAllowed = false;
        } else {
            m_bytesInUse += bytes;
            // The stamp comes before the trim, so the picture just loaded counts as the most
            // recent and is not the first to be released.
            Stamp(*entry);
            TrimIfOver();
        }
    } else {
        if (m_editUi > 0) ReportMissingImage(probe.name);
        return nullptr;
    }
    // A preload stops at the source image and derives nothing, so a size request has to work out
    // the variant's size from it.
    if (entry->image == nullptr || request.preload) return entry->image ? entry : nullptr;
    if (SameKey(*entry, probe.name, probe.flags, probe.scale)) return entry;
    ImageEntry* derived = DeriveVariant(*entry, probe, request.style);
    if (derived == nullptr) return nullptr;
    // The source was stamped earlier in this same request, so source and variant now hold the two
    // newest stamps, the two that a trim to a positive share keeps.
    Stamp(*derived);
    Insert(derived);
    m_bytesInUse += Bytes(derived->image);
    TrimIfOver();
    return derived->image ? derived : nullptr;
}

ImageEntry* ImageCache::DeriveVariant(ImageEntry& entry, const ImageEntry& probe, const DrawStyle* style) {
    const int32_t missing = probe.flags & ~entry.flags;
    if (missing == 0 && probe.scale == entry.scale) return nullptr;
    ImageRef* current = entry.image;
    // This extra reference lets each step release its input without taking the image away from the
    // source entry.
    ImageRef::AddRef(current);
    bool stepped = false;
    bool failed = false;
    // Each step makes a new image from the current one and lets the current one go.
    auto step = [&](auto make) {
        if (failed) return;
        ImageRef* next = NewImageRef();
        // On failure the half-made image goes and the later steps do nothing; the current image
        // stays held until the release below.
        if (next == nullptr || make(next, current) != 0) {
            ImageRef::Release(next);
            failed = true;
            return;
        }
        ImageRef::Release(current);
        current = next;
        stepped = true;
    };
    // Doubling and scaling exclude each other: when the source lacks the double density, the
    // display scale is not applied.
    if (missing & kFlagVga) {
        step([](ImageRef* out, ImageRef* in) { return ImageRef::MakeScaled(out, in, in->width * 2, in->height * 2); });
    } else if (probe.scale != kUnscaled) {
        const int32_t s = probe.scale;
        step([s](ImageRef* out, ImageRef* in) {
            return ImageRef::MakeScaled(out, in, (in->width * s) >> 6, (in->height * s) >> 6);
        });
    }
    // The state steps need a style. If only state bits are missing and no style was given, no step
    // runs and the request answers null.
    if (style != nullptr) {
        const DrawStyle& st = *style;
        auto tint = [&st](ImageRef* out, ImageRef* in) { return ImageRef::MakeTinted(out, in, st); };
        if (missing & kFlagHighlighted)
            step([&st](ImageRef* out, ImageRef* in) { return ImageRef::MakeHighlighted(out, in, st); });
        if (missing & kFlagPressed) step(tint);
        if (missing & kFlagToggled) step(tint);
        if (missing & kFlagDisabled) step(tint);
        if (missing & kFlagReversedX)
            step([](ImageRef* out, ImageRef* in) { return ImageRef::MakeMirrored(out, in); });
    }
    DerivedImageEntry* derived = stepped && !failed ? NewEntry<DerivedImageEntry>(kPoolDerived) : nullptr;
    if (derived == nullptr) {
        ImageRef::Release(current);
        return nullptr;
    }
    derived->name = probe.name;
    derived->flags = probe.flags;
    derived->scale = probe.scale;
    derived->preloaded = probe.preloaded;
    derived->image = current;
    derived->width = Clamp16(current->width);
    derived->height = Clamp16(current->height);
    return derived;
}

bool ImageCache::GetImageSize(const char16_t* name, int16_t* outSize, const DrawStyle* style, uint32_t flags,
                              int32_t index) {
    int16_t local[2];
    // The local pair lets a caller pass null and still learn whether a size exists. It is set to
    // -1 here because GetImage returns early for an empty name without writing to it.
    int16_t* size = outSize ? outSize : local;
    size[0] = size[1] = -1;
    ImageRequest request;
    request.name = name;
    request.flags = flags;
    request.index = index;
    request.style = style;
    // A file decoded only to be measured counts against the preload budget and takes no stamp.
    request.preload = true;
    request.outSize = size;
    GetImage(request);
    return size[0] != -1 || size[1] != -1;
}

bool ImageCache::ImageExists(const char16_t* name) {
    if (name == nullptr) return false;
    CWideString key;
    key.Assign(name);
    CLockGuard hold(m_lock);
    // Only the plain and the double-density forms are searched; a name catalogued solely in a
    // state such as pressed is not found.
    return FindEntry(key, m_doubleDensity ? kFlagVga : 0, kUnscaled) != nullptr;
}

void ImageCache::ListImageNames(OwnedPtrArray<CWideString>& list) {
    // Names are copied under the lock, then sorted and handed over without it. The sort by code
    // unit puts capitals before small letters. If an allocation or append fails, the list keeps
    // the names added so far.
    std::vector<std::u16string> names;
    {
        CLockGuard hold(m_lock);
        for (ImageEntry* head : m_buckets)
            for (ImageEntry* e = head; e != nullptr; e = e->next)
                names.emplace_back(e->name.GetBuffer(), e->name.GetLength());
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::u16string& n : names) {
        CWideString* text = HeapNew<CWideString>();
        if (text == nullptr) return;
        text->Assign(n.c_str(), int32_t(n.size()));
        if (list.Append(text) == CPtrArray::kFailed) {
            HeapDelete(text);
            return;
        }
    }
}

void ImageCache::ReportMissingImage(const CWideString& name) {
    // Fetch calls this at any positive EditUI level, but only level 3 writes a result. It is
    // called for each failed load, so a name asked for repeatedly is reported repeatedly.
    if (m_editUi != kEditUiAutotest) return;
    CWideString text;
    text.Assign(u"Missing image: '");
    text.Append(name);
    text.Append(DefaultExtension());
    text.Append(u"'");
    // The autotest writer ends the line itself.
    DQorUtil::Instance().AppendAutotestResult(text.GetNarrowText());
}

void ImageCache::SendMemoryPressure() {
    if (CEventBus* bus = DQorUtil::Instance().GetEventBus()) bus->Send(kEventMemoryPressure, nullptr);
}

// ---- budgets and trimming ----

void ImageCache::ComputeBudgets() {
    MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget();
    CLockGuard hold(m_lock);
    // Without a memory budget the initial 2 MB and 1 MB stay in force, and the budgets still count
    // as known, so GetImage does not come back here on every request.
    if (budget != nullptr) {
        m_budgetBytes = budget->CacheBudgetKB(MemoryBudget::EImageCache) * 1024;
        m_preloadBudgetBytes = budget->CacheBudgetKB(MemoryBudget::EImagePreloadCache) * 1024;
    }
    m_budgetKnown = true;
}

void ImageCache::SetBudgetsForTest(int32_t budgetBytes, int32_t preloadBudgetBytes) {
    CLockGuard hold(m_lock);
    m_budgetBytes = budgetBytes;
    m_preloadBudgetBytes = preloadBudgetBytes;
    // Marking the budgets as known keeps the next GetImage from replacing the test values.
    m_budgetKnown = true;
}

int32_t ImageCache::BytesInUse() {
    CLockGuard hold(m_lock);
    return m_bytesInUse;
}

int32_t ImageCache::PreloadBytes() {
    CLockGuard hold(m_lock);
    return m_preloadBytes;
}

int32_t ImageCache::BudgetBytes() {
    CLockGuard hold(m_lock);
    return m_budgetBytes;
}

int32_t ImageCache::PreloadBudgetBytes() {
    CLockGuard hold(m_lock);
    return m_preloadBudgetBytes;
}

bool ImageCache::PreloadAllowed() {
    CLockGuard hold(m_lock);
    return m_preloadAllowed;
}

void ImageCache::TrimIfOver() {
    if (m_bytesInUse > m_budgetBytes) TrimToKeepPercent();
}

int32_t ImageCache::KeepPercent() {
    ConfigStore* store = GetConfigStore();
    // The default of 50 applies only when there is no settings store. A stored value of 0 is
    // raised to 10, and 100 is lowered to 90.
    const int32_t p = store ? store->GetInt("Image", "KeepPercent") : kKeepDefault;
    return std::clamp(p, kKeepMin, kKeepMax);
}

void ImageCache::TrimToKeepPercent() {
    TrimTo(KeepPercent());
}

// The image and its preload flag must still be set on entry, since together they decide which
// counter loses how many bytes. The entry itself stays and can be loaded again, except for derived
// ones, which TrimTo removes.
void ImageCache::ReleaseImage(ImageEntry& entry) {
    (entry.preloaded ? m_preloadBytes : m_bytesInUse) -= Bytes(entry.image);
    entry.preloaded = false;
    entry.image = ImageRef::Release(entry.image);
}

void ImageCache::TrimTo(int32_t percent) {
    CLockGuard hold(m_lock);
    std::vector<ImageEntry*> all;
    all.reserve(m_entryCount);
    for (ImageEntry* head : m_buckets)
        for (ImageEntry* e = head; e != nullptr; e = e->next) all.push_back(e);
    // The product is formed in 64 bits, since a percentage times a large byte count would overflow
    // 32. Half of 3,000,000 bytes in use gives a target of 1,500,000.
    const int64_t target = int64_t(percent) * m_bytesInUse / kPercent;
    size_t keep = 0;
    if (target > 0) {
        // Sorts images to the front, preloaded ones first and then newest stamp to oldest, with
        // empty entries at the end. For preloaded P and used images stamped 9, 7 and 4 the order
        // is P, 9, 7, 4; keep becomes 3 and only 4 may go.
        std::stable_sort(all.begin(), all.end(), [](const ImageEntry* a, const ImageEntry* b) {
            if ((a->image != nullptr) != (b->image != nullptr)) return a->image != nullptr;
            if (a->image == nullptr) return false;
            if (a->preloaded != b->preloaded) return a->preloaded;
            return a->useStamp > b->useStamp;
        });
        while (keep < all.size() && all[keep]->image != nullptr && all[keep]->preloaded) ++keep;
        // This may run past the end of the list when there are few images; the loop below then
        // does not start.
        keep += 2;
    }
    for (size_t i = all.size(); i > keep; --i) {
        // Checked before each release, so the trim stops as soon as the target is met. Only images
        // that are not preloaded bring this figure down.
        if (m_bytesInUse <= target) break;
        ImageEntry* e = all[i - 1];
        if (e->image == nullptr) continue;
        ReleaseImage(*e);
        if (e->IsDisposable()) {
            // A derived entry cannot load itself, so without its image it is of no use. Taking it
            // out lets the next request find the source again and derive afresh.
            Unlink(e);
            DeleteEntry(e);
        }
    }
}

int32_t ImageCache::OnEvent(uint32_t id, CEventPayload*) {
    if (id == kEventMemoryPressure || id == kEventReleaseCaches) {
        // The trim takes the lock that Fetch may already hold when its own load sent the event;
        // this works because the lock is re-entrant.
        TrimTo(0);
        ComputeBudgets();
    }
    return 0;
}

void ImageCache::ReleasePreloaded() {
    CLockGuard hold(m_lock);
    if (m_preloadBytes > 0)
        for (ImageEntry* head : m_buckets)
            for (ImageEntry* e = head; e != nullptr; e = e->next)
                if (e->preloaded && e->image != nullptr) ReleaseImage(*e);
    m_preloadBytes = 0;
    m_preloadAllowed = true;
}

void ImageCache::Clear() {
    CLockGuard hold(m_lock);
    for (ImageEntry*& head : m_buckets) {
        while (head != nullptr) {
            ImageEntry* e = head;
            // The head moves on before the deletion, because the next pointer goes with the
            // entry's block.
            head = e->next;
            DeleteEntry(e);
        }
    }
    // The entries were deleted without separate accounting, so the counters are reset together
    // here. The budgets are kept.
    m_entryCount = 0;
    m_bytesInUse = 0;
    m_preloadBytes = 0;
    m_preloadAllowed = true;
}
