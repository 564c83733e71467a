/*
 * Loads the bytes of one sound into memory the clip owns, from a loose file or from a prompt pack,
 * and frees them again. Load picks the source by extension and by whether the settings have found
 * a pack, runs one of the two private loaders, and then judges success by the bytes and size they
 * left behind. Whatever the source, the clip ends up with its own block, so Unload can free it in
 * one way and the bytes do not depend on an open pack.
 */
#include "speech/SoundClip.h"

#include <cstring>

#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CNarrowString.h"
#include "dqorutil/CPathName.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/WideLiteral.h"
#include "language/PromptPack.h"
#include "speech/SpeechSettings.h"

namespace {

constexpr const char16_t* kPackedExtension = u"ogg";
constexpr const char16_t* kIndexSuffix = u".inx";
constexpr uint32_t kIndexSuffixChars = 4;

using wideliteral::Wide;

// Owned bytes of a pack entry: the pack's own block, or a copy of bytes that lie in its image.
bool TakeBytes(PromptPackData& data, uint8_t** out, uint32_t* size) {
    // An empty entry counts as a failure and leaves both outputs untouched.
    if (data.bytes == nullptr || data.length == 0) return false;
    if (data.owned) {
        *out = const_cast<uint8_t*>(data.bytes);
    } else {
        *out = static_cast<uint8_t*>(AllocBlock(data.length, nullptr, true, false));
        if (*out == nullptr) return false;
        std::memcpy(*out, data.bytes, data.length);
    }
    *size = data.length;
    // The block now belongs to the clip, so data must forget it; otherwise the ReleaseBytes call
    // in LoadFromPack would reach the same block.
    data = PromptPackData();
    return true;
}

} // namespace

SoundClip::SoundClip(const CWideString& path) : m_hash(ClipHash(path)), m_path(path) {}

SoundClip::~SoundClip() {
    Unload();
}

uint32_t SoundClip::Size() const {
    // 1000 bytes under a path of 30 characters cost 1000 + 60 + 46 = 1106; once unloaded, the same
    // clip still costs 106.
    return m_size + 2 * m_path.GetLength() + kSizeOverhead;
}

bool SoundClip::Load(const SpeechSettings* settings) {
    if (m_loaded) return true;
    const CPathName parts(m_path);
    const CWideString extension = parts.GetExtension();
    const bool packed = extension.Compare(Wide(kPackedExtension), true) == 0 && settings != nullptr &&
                        settings->PromptPackFound();
    if (!packed)
        LoadLooseFile();
    else
        LoadFromPack(settings, parts.GetDirectory(false), parts.GetFileName(true));
    // The loaders' own answers are not used. A file of zero length therefore counts as not loaded,
    // and the Unload below gives back any block that came with it.
    m_loaded = m_data != nullptr && m_size > 0;
    if (!m_loaded) Unload();
    return m_loaded;
}

bool SoundClip::LoadLooseFile() {
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr) return false;
    size_t size = 0;
    if (fs->ReadWholeFile(m_path.GetBuffer(), &m_data, &size, UINT32_MAX) != CFileSystem::kFileRead) return false;
    m_size = uint32_t(size);
    return true;
}

bool SoundClip::LoadFromPack(const SpeechSettings* settings, const CWideString& directory,
                             const CWideString& name) {
    CNarrowString* narrow = name.GetNarrow();
    const char* entry = narrow != nullptr ? narrow->GetBuffer() : nullptr;
    if (entry == nullptr) return false;
    PromptPackData data;
    if (settings->ReadVoicePackEntry(directory, entry, &data)) return TakeBytes(data, &m_data, &m_size);

    // Not the selected voice's folder: the first pack of the clip's own folder, opened for this read.
    OwnedPtrArray<CWideString> indexes;
    if (!File_FindFiles(directory, Wide(kIndexSuffix), CWideString(), indexes, nullptr, kFindFiles,
                        nullptr))
        return false;
    // Just the first index found is tried; if the entry is not in that pack, the load fails.
    const CWideString* first = indexes.GetAt(0);
    if (first == nullptr || first->GetLength() < kIndexSuffixChars) return false;
    CWideString base = directory;
    // The suffix is cut off to get the pack's base name: "abc.inx" has 7 characters, so the first
    // 3, "abc", are kept.
    base.Append(first->Mid(0, int32_t(first->GetLength() - kIndexSuffixChars)));
    PromptPack pack;
    if (!pack.Open(base, true)) return false;
    data = pack.Read(entry);
    // The bytes must be taken before pack goes out of scope, since they may lie in its image.
    const bool taken = TakeBytes(data, &m_data, &m_size);
    data.ReleaseBytes();
    return taken;
}

void SoundClip::Unload() {
    ProgramFree(m_data);
    // The reset matters because Unload can run again, from the destructor or a later eviction, and
    // must not free the same block twice.
    m_data = nullptr;
    m_size = 0;
    m_loaded = false;
}
