// Writes packs: an index file (".inx") of records {record size, data offset, data length, name with
// its terminator, padded to a multiple of four bytes} and a data file (".dat") of the entries' bytes
// one after another, in the order given. All numbers are little-endian.
//
// Files are written beside their targets under a temporary name and renamed into place, data first,
// so a reader that finds the new index also finds the data it points into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packwriter {

struct Entry {
    std::string name;
    std::string bytes;
};

// One index record as the pack holds it; size 0 gives the smallest size that holds the name (and its
// terminator) rounded up to four bytes. A larger size pads with zeros, a smaller one cuts the name.
std::string IndexRecord(const std::string& name, uint32_t offset, uint32_t length, uint32_t size = 0);

// The index and data images of the entries.
void BuildPack(const std::vector<Entry>& entries, std::string* index, std::string* data);

// Writes <basePath>.inx and <basePath>.dat (host paths); false when either cannot be written.
bool WritePack(const std::string& basePath, const std::vector<Entry>& entries);
// Writes the two images as they are.
bool WritePackFiles(const std::string& basePath, const std::string& index, const std::string& data);

} // namespace packwriter
