// The image-pack writer and lister behind the `imagepack` command: a folder of PNG files becomes one
// pack ("<base>.inx" and "<base>.dat"), each file's name read by the image catalogue's rules (base
// name, state suffixes, display-class suffix) and its size taken from its PNG header. Host paths.
#pragma once

#include <cstdio>
#include <string>

namespace imagepack {

// Writes the pack from the folder's *.png files in name order (through temporary files renamed into
// place). False, with the reason in error, when the folder cannot be read, a file is no PNG or a name
// has no base, or the pack cannot be written.
bool Build(const std::string& folder, const std::string& base, std::string* error);
// One line per record through the pack reader, in its order: "name flags class width x height
// offset length"; false when the index does not load.
bool List(const std::string& base, FILE* out);

} // namespace imagepack
