/*
 * Builds a pack's index and data in memory, then writes each through a temporary file. BuildPack
 * derives the offsets, and WritePackFiles fixes the order of the two replacements.
 */
#include "tools/packwriter/PackWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace packwriter {
namespace {

constexpr uint32_t kRecordHeaderBytes = 12;
constexpr uint32_t kRecordAlignment = 4;
constexpr const char* kTemporarySuffix = ".tmp";

void PutU32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((v >> shift) & 0xFF));
}

// The inner block closes the stream before the rename. On a failed write or rename the temporary
// file is removed and the old target is left alone.
bool WriteReplacing(const std::string& target, const std::string& bytes) {
    const std::string temporary = target + kTemporarySuffix;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) std::remove(temporary.c_str());
    return !error;
}

} // namespace

std::string IndexRecord(const std::string& name, uint32_t offset, uint32_t length, uint32_t size) {
    if (size == 0) {
        size = kRecordHeaderBytes + uint32_t(name.size()) + 1;
        // Rounds up: "abc" needs 12 + 3 + 1 = 16 and stays 16, "abcd" needs 17 and becomes 20.
        size = (size + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment;
    }
    std::string record;
    PutU32(record, size);
    PutU32(record, offset);
    PutU32(record, length);
    record += name;
    record.resize(size, '\0');
    return record;
}

void BuildPack(const std::vector<Entry>& entries, std::string* index, std::string* data) {
    index->clear();
    data->clear();
    // The offset is the data size before the entry is appended: entries of 5 and 3 bytes get 0 and
    // 5, without padding.
    for (const Entry& entry : entries) {
        *index += IndexRecord(entry.name, uint32_t(data->size()), uint32_t(entry.bytes.size()));
        *data += entry.bytes;
    }
}

bool WritePackFiles(const std::string& basePath, const std::string& index, const std::string& data) {
    // If the data fails, the index is not touched.
    return WriteReplacing(basePath + ".dat", data) && WriteReplacing(basePath + ".inx", index);
}

bool WritePack(const std::string& basePath, const std::vector<Entry>& entries) {
    std::string index;
    std::string data;
    BuildPack(entries, &index, &data);
    return WritePackFiles(basePath, index, data);
}

} // namespace packwriter
