// PDS packs and compressed file sets. Every path is a device path, reached through the file functions.
//
// A PDS pack (integers unsigned 32-bit little-endian): the 11-byte signature CF AE 99 E4 01 20 B0 CE
// 16 16 88; the entries back to back, each a name length n, n bytes of 8-bit name relative to the
// packed folder ('/' or '\' between folders), a data length d and d bytes stored as they are; the
// signature again; the size of the whole pack. An empty pack is 26 bytes.
//
// A compressed file set: records to the end of the file, each the unpacked size u, the packed size p,
// a name length n, n bytes of name, then p bytes of a compressed buffer whose uncompressed size is u.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"

class CFileStream;
class CWideString;
class ProgressHandle;

// 1 when every listed file was packed; 0 when the pack could not be made (nothing is left of it),
// when a listed file is missing (the pack then holds the files before it and is valid), or when a write
// failed or a file changed size while it was read (the partial pack is deleted).
int Comp_PackFiles(const CWideString& folder, const CDynArray<CWideString*>& names,
                   const CWideString& packPath);

// 1 when the pack's signature, trailer and recorded size are right; otherwise logs which was wrong
// and gives 0. The stream, opened for reading, is read from its current position, which must be its
// start.
int UnPack(CFileStream* pack, const char* packPath, uint64_t packSize);

// Unpacks every entry into the destination folder and deletes the pack, unless cancelled (the pack
// is then kept). 1 only when every entry was written; each entry replaces its file only once complete.
// Works on a copy of progress: the range is the pack's size, the title names each file written, and
// the user interface may pause or cancel through the shared progress (or the handle's callback). A
// handle without a progress object gets an anonymous one.
int Comp_UnpackFiles(const CWideString& packPath, const CWideString& destFolder,
                     const ProgressHandle& progress);

// Writes the files of a compressed file set into the folder and deletes the set. A record that fails
// is skipped. Always 0; count and total receive the files written completely and their bytes.
int Comp_DecompressFile(const char* setPath, const char* destFolder, uint32_t* count, uint32_t* total);
