// The image cache's handle pool and the catalogue's file-name rules.
#include <cstring>
#include <string>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CSyncLock.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"

// Indexed by display class. Classes 3 and 5 share "_ws"; the parser reports it as 3.
const char16_t* const ImageCache::kClassSuffixes[kDisplayClasses] = {u"",    u"_ls", u"", u"_ws", u"_sp", u"_ws",
                                                                     u"",    u"_ef", u"_xw", u"",  u"_hv", u"_hl"};
const char16_t* const ImageCache::kExtensionNames[kExtensions] = {u".png", u".jpg", u".bmp", u".gif", u".tiff"};
// The position is the bit number in the flags, so "_pressed" is 4 and "_vga" is 32. Reordering the
// table would change the keys.
const char16_t* const ImageCache::kStateSuffixNames[kStateSuffixes] = {
    u"_disabled", u"_highlighted", u"_pressed", u"_toggled", u"_reversedx", u"_vga", u""};

ImageCache::ImageCache() {
    m_handlePool = HeapNew<CBlockPool>(uint32_t(sizeof(ImageRef)), CSyncLock::kCriticalSection, kHandlePoolPageBytes);
}

ImageCache::~ImageCache() {
    // ImageRef::Release gives blocks back through the handle's pool pointer, so pooled handles
    // must be released while the pool still exists.
    HeapDelete(m_handlePool);
}

ImageRef* ImageCache::NewImageRef() {
    // ImageRef::New would turn to the general heap for a null pool, hence the test.
    return m_handlePool ? ImageRef::New(m_handlePool) : nullptr;
}

namespace {

bool CutSuffix(std::u16string& text, const char16_t* suffix) {
    const size_t n = std::char_traits<char16_t>::length(suffix);
    if (n == 0 || text.size() < n || text.compare(text.size() - n, n, suffix) != 0) return false;
    text.resize(text.size() - n);
    return true;
}

} // namespace

// "ok_pressed_ls.png" gives extension 0, class 1, flags 4 and the name "ok". The extension and the
// class suffix match only at the end of the text, so the extension must be cut first. Matching is
// case-sensitive.
void ImageCache::ParseImageFileName(const char16_t* fileName, CWideString* baseName, uint16_t* flags,
                                    uint16_t* displayClass, uint16_t* extension) {
    std::u16string name = fileName ? fileName : u"";
    uint16_t e = kNoExtension;
    for (uint16_t i = 0; i < kExtensions; ++i)
        if (CutSuffix(name, kExtensionNames[i])) {
            e = i;
            break;
        }
    uint16_t c = 0;
    for (uint16_t i = kDisplayClasses - 1; i >= 1; --i) {
        if (i == 5 || i == 6) continue;
        if (CutSuffix(name, kClassSuffixes[i])) {
            c = i;
            break;
        }
    }
    uint16_t f = 0;
    for (uint16_t i = 0; i < kStateSuffixes; ++i) {
        const std::u16string suffix = kStateSuffixNames[i];
        // find would report an empty suffix at position 0 of each name and set its bit.
        if (suffix.empty()) continue;
        const size_t at = name.find(suffix);
        if (at == std::u16string::npos) continue;
        name.erase(at, suffix.size());
        f = uint16_t(f | (1u << i));
    }
    if (baseName) baseName->Assign(name.c_str(), int32_t(name.size()));
    if (flags) *flags = f;
    if (displayClass) *displayClass = c;
    if (extension) *extension = e;
}
