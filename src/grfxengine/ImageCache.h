// The image cache: named images shared by every screen, loaded once in the variants of the current
// display class. So far it holds the handle pool (NewImageRef), the catalogue's file-name rules
// (ParseImageFileName) and what the surface manager calls when the display opens: the display class
// the catalogue follows. Loading, variants and the memory budget come with the cache's own work.
//
// Locks: the handle pool has its own; the rest runs on the user-interface thread with the surface
// manager's lock held.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class CBlockPool;
struct ImageRef;

class ImageCache {
public:
    // Image flags: the state bits the file-name suffixes and pack records carry.
    static constexpr uint16_t kFlagDisabled = 0x01;
    static constexpr uint16_t kFlagHighlighted = 0x02;
    static constexpr uint16_t kFlagPressed = 0x04;
    static constexpr uint16_t kFlagToggled = 0x08;
    static constexpr uint16_t kFlagReversedX = 0x10;
    static constexpr uint16_t kFlagVga = 0x20;
    static constexpr uint32_t kDisplayClasses = 12;
    static constexpr uint32_t kStateSuffixes = 7;
    static constexpr uint32_t kExtensions = 5;
    // The extension index when none of the five matched.
    static constexpr uint16_t kNoExtension = 5;
    static constexpr uint32_t kHandlePoolPageBytes = 16 * 1024;

    // Display-class suffixes by layout class ("" for classes without variants of their own), the
    // extensions in the order tried, the state suffixes by flag bit.
    static const char16_t* const kClassSuffixes[kDisplayClasses];
    static const char16_t* const kExtensionNames[kExtensions];
    static const char16_t* const kStateSuffixNames[kStateSuffixes];

    ImageCache();
    virtual ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The catalogue follows the surface manager's current layout class.
    virtual void SetDisplayClass() {}

    // A fresh handle from the handle pool (count 1, no surfaces), or null.
    ImageRef* NewImageRef();

    // A file name read as base name, state suffixes anywhere after it and at most one display-class
    // suffix right before the extension; all comparisons exact. "arrow_pressed_ls.png" gives (arrow,
    // 0x04, class 1, extension 0); "arrow_ls_pressed.png" gives (arrow_ls, 0x04, class 0).
    static void ParseImageFileName(const char16_t* fileName, CWideString* baseName, uint16_t* flags,
                                   uint16_t* displayClass, uint16_t* extension);

private:
    CBlockPool* m_handlePool = nullptr;
};
