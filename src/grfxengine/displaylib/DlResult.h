// Results of the display library. Every operation answers 0 for success or a negative code: the two
// platform codes below, or one of the library's own. The engine's surface objects translate them into
// their own codes; nothing in the library throws or logs.
#pragma once

#include <cstdint>

constexpr int32_t DL_OK = 0;
constexpr int32_t E_INVALIDARG = int32_t(0x80070057);
constexpr int32_t E_OUTOFMEMORY = int32_t(0x8007000E);

constexpr int32_t DLERR_NOTLOCKED = int32_t(0xC8660010);
constexpr int32_t DLERR_NODCBITMAP = int32_t(0xC8660020);
constexpr int32_t DLERR_DCOPEN = int32_t(0xC8660030);
constexpr int32_t DLERR_GDIFAILED = int32_t(0xC8660040);
constexpr int32_t DLERR_FILENOTFOUND = int32_t(0xC8660060);
constexpr int32_t DLERR_BADIMAGE = int32_t(0xC8660070);
constexpr int32_t DLERR_NOPIXELS = int32_t(0xC8660080);
constexpr int32_t DLERR_DISPLAYSURFACE = int32_t(0xC8660090);
constexpr int32_t DLERR_INCOMPATIBLE = int32_t(0xC86600A0);
constexpr int32_t DLERR_ALREADYOPEN = int32_t(0xC86600B0);
constexpr int32_t DLERR_LOCKED = int32_t(0xC86600C0);
constexpr int32_t DLERR_BADRECT = int32_t(0xC86600E0);
constexpr int32_t DLERR_BADORIENTATION = int32_t(0xC8660100);
constexpr int32_t DLERR_DISPLAYFAILED = int32_t(0xC8660110);
constexpr int32_t DLERR_NODISPLAYINTERFACE = int32_t(0xC8660120);
constexpr int32_t DLERR_UNSUPPORTEDMEMORY = int32_t(0xC8660130);
constexpr int32_t DLERR_NOTVIDEOMEMORY = int32_t(0xC8660140);
// Never returned by the library; the surface objects have a translation for it.
constexpr int32_t DLERR_RESERVED150 = int32_t(0xC8660150);
constexpr int32_t DLERR_READONLY = int32_t(0xC8660170);
