// Update packages: the user's or a download's files of places waiting in the save folders
// (LRSaveDir, LRGlobalSaveDir and its "tmp"), by the extensions "ezp", "pzp", "ov2", "qor", "csv",
// "tsv", "ecs" (letter case counting). A name TYPE_NAME_VERSION (exactly two '_') names the set
// TYPE_NAME at that data version; any other name is the set of the name without its extension, with
// no version. Packs ("pzp", and "ezp" once unscrambled) are unpacked into LRGlobalSaveDir + "tmp".
//
// The list and its index belong to the user interface (POISetManager's package calls); the update
// thread only marks the package it applied, under the list's lock.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

struct UpdatePackage {
    CWideString path;        // the file to import (inside the temporary folder for a pack)
    CWideString setName;     // the set it is for, or will make
    CWideString dataVersion; // empty when the file name carries none
    CWideString sourcePath;  // the file found in the save folder (the pack itself for a pack)
    bool applied = false;    // its import ended with the set handed back

    // The file name's parts when it is TYPE_NAME_VERSION plus an extension; false otherwise.
    static bool ReadNameParts(const CWideString& fileName, CWideString parts[3]);
    // TYPE "_" NAME; empty unless both are non-empty.
    static CWideString MakeSetName(const CWideString parts[3]);
    // The name rule of a single file (the category pictures a package brings): a "POI" name with both a
    // set name and a version gives those; any other the file name without its extension and "0.0.0.1".
    static void DeriveNames(const CWideString& filePath, CWideString& name, CWideString& dataVersion);
};

namespace UpdatePackages {
// The content type of a name's first part, letter case ignored: "DMO" 1 ... "VCS" 512, others 0.
int32_t ContentTypeOf(const CWideString& firstPart);
constexpr int32_t kContentTypePOI = 128;
// The text after the last '.', exactly as written; empty without one.
CWideString ExtensionOf(const CWideString& fileName);
bool IsPackageExtension(const CWideString& extension);
// The last component of a path ('\' or '/').
CWideString FileNameOf(const CWideString& path);
// The file name without the text from its last '.' on.
CWideString StripExtension(const CWideString& fileName);
} // namespace UpdatePackages
