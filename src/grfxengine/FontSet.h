// The process's one set of fonts, handed out reference-counted by the GrfxEngine module
// (GrfxEngineModule::AcquireFontSet, ReleaseFontSet) under the key 1: one FreeType library with its
// memory on the program heap, a regular face and, when two font files were found, a bold face. Faces
// are read through the program's file system (FontSet.cpp).
//
// Locks: the count is changed only under the module's font-set lock (GrfxEngineModule.h). The faces
// carry state (the pixel size, the glyph slot) that measuring and glyph loading change, and font
// managers on different threads share them: every FreeType call on the set's faces or library runs
// under FaceLock(), which is innermost and never held around a surface call.
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"

// FreeType's own handle types, declared here so that users of the set need not see FreeType.
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_MemoryRec_* FT_Memory;

class FontSet {
public:
    // The one key the module keeps a set under.
    static constexpr int32_t kKey = 1;
    // Paths are composed in buffers of this many bytes (259 characters and the terminator).
    static constexpr uint32_t kPathBytes = 260;
    // The fatal message's caption and icon (exclamation).
    static constexpr const char* kFatalCaption = "Error - Exiting";
    static constexpr uint32_t kFatalIcon = 48;

    // Initialises FreeType and loads the faces from the font files the settings lead to.
    explicit FontSet(int32_t key);
    virtual ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    int32_t Key() const { return m_key; }
    int32_t RefCount() const { return m_refCount; }

    FT_Library Library() const { return m_library; }
    FT_Face RegularFace() const { return m_regular; }
    FT_Face BoldFace() const { return m_bold; }
    // The bold face when asked for and present, else the regular one (null without faces).
    FT_Face FaceFor(bool bold) const { return bold && m_bold ? m_bold : m_regular; }
    CritSectionLock& FaceLock() { return m_faceLock; }
    // FT_Set_Pixel_Sizes(face, size, size) unless the face has that size already; under FaceLock().
    int SetFaceSize(FT_Face face, int32_t size);

    // Loads one face from directory and file name (composed as the font search does); on failure the
    // fatal message names the path. 0 or FreeType's error.
    int LoadFace(const char* directory, const char* name, FT_Face* out);

private:
    friend class GrfxEngineModule;

    void FindFonts();
    bool ApplyFontList(const char* skinDir);
    bool FileExists(const char* path) const;

    const int32_t m_key;
    int32_t m_refCount = 0;
    FT_Memory m_memory = nullptr;
    FT_Library m_library = nullptr;
    FT_Face m_regular = nullptr;
    FT_Face m_bold = nullptr;
    CritSectionLock m_faceLock;
    int32_t m_regularSize = 0; // face lock: the size each face was last set to
    int32_t m_boldSize = 0;
};
