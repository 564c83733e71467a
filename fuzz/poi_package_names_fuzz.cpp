// File names found in the save folders are outside input: the bytes are a file name (or a path), read
// by the update packages' name rules. A TYPE_NAME_VERSION reading has exactly two '_' and its parts
// make the name again; a derived name always comes with a version; the extension is what follows the
// last '.'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dqorutil/CWideString.h"
#include "poi/POIUpdatePackages.h"

namespace {
// Names longer than a file system allows are not looked at.
constexpr size_t kMostNameBytes = 1024;

std::u16string U(const CWideString& s) {
    return std::u16string(s.GetBuffer() != nullptr ? s.GetBuffer() : u"", s.GetLength());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMostNameBytes) return 0;
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2)
        if (char16_t c = char16_t(data[i] | (data[i + 1] << 8)); c != 0) units.push_back(c);
    CWideString path;
    path.Assign(units.c_str(), int32_t(units.size()));

    const CWideString file = UpdatePackages::FileNameOf(path);
    CWideString parts[3];
    if (UpdatePackage::ReadNameParts(file, parts)) {
        const std::u16string stem = U(UpdatePackages::StripExtension(file));
        if (U(parts[0]) + u"_" + U(parts[1]) + u"_" + U(parts[2]) != stem) std::abort();
        const CWideString set = UpdatePackage::MakeSetName(parts);
        if (!set.IsEmpty() && U(set) != U(parts[0]) + u"_" + U(parts[1])) std::abort();
    }
    const std::u16string extension = U(UpdatePackages::ExtensionOf(file));
    if (extension.find(u'.') != std::u16string::npos) std::abort();
    (void)UpdatePackages::IsPackageExtension(UpdatePackages::ExtensionOf(file));
    (void)UpdatePackages::ContentTypeOf(parts[0]);

    CWideString name, version;
    UpdatePackage::DeriveNames(path, name, version);
    if (version.IsEmpty()) std::abort();
    return 0;
}
