// Helpers of the link tests: grids stated table by table, region tables with a few countries, data
// files served from memory through a registry of their own, a language object with a chosen current
// language and texts, the affix-list records, and the Link module brought up on a test's registry.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/DataFileRegistry.h"
#include "data/DataStream.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "grid/GridBlobBuilder.h"
#include "grid/GridRef.h"
#include "language/Language.h"
#include "link/LinkListCache.h"
#include "region/RegionRecords.h"
#include "region/RegionTables.h"
#include "config/ConfigModule.h"
#include "data/DataModule.h"
#include "grid/GridModule.h"
#include "language/LanguageModule.h"
#include "link/LinkModule.h"
#include "region/RegionModule.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace linktest {

inline GridRef Build(const GridBlobBuilder& builder) {
    GridRef ref;
    ref.Adopt(builder.Build());
    return ref;
}

// Countries by code with their region code; the truck defaults as the loader gives them.
inline void AddCountry(region::RegionTables& tables, int32_t code, const char16_t* regionCode) {
    region::CountryRecord* country = HeapNew<region::CountryRecord>();
    country->code = int16_t(code);
    for (int i = 0; regionCode[i] && i < 3; ++i)
        country->regionCode[i] = regionCode[i];
    region::ApplyTruckDefaults(*country);
    tables.countries.SetAt(uint32_t(code), country);
}

// A data stream over bytes held by the test.
class BytesStream final : public DataStream {
public:
    BytesStream(const CWideString& path, std::string bytes) : DataStream(path), m_bytes(std::move(bytes)) {}
    int Open() override { return 1; }
    void Close() override {}
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t length) override {
        if (offset >= m_bytes.size()) return 0;
        const uint64_t n = std::min<uint64_t>(length, m_bytes.size() - offset);
        std::memcpy(buffer, m_bytes.data() + offset, size_t(n));
        return uint32_t(n);
    }
    uint64_t GetSize() override { return m_bytes.size(); }

private:
    std::string m_bytes;
};

// A registry whose files (by name) are byte strings of the test; a file not given is missing.
class MemoryFiles {
public:
    MemoryFiles() : m_registry(&MemoryFiles::Make, this) { m_registry.RegisterFixedFiles(); }
    void Put(const std::string& name, std::string bytes) { m_files[name] = std::move(bytes); }
    DataFileRegistry& Registry() { return m_registry; }
    // One use of the file's stream, given back by the caller (ReleaseUse).
    DataStream* Open(int32_t fileId) {
        DataFileEntry* entry = m_registry.GetEntry(fileId);
        return entry ? entry->Open() : nullptr;
    }

private:
    static DataStream* Make(int32_t, const CWideString& path, void* context) {
        auto* self = static_cast<MemoryFiles*>(context);
        char narrow[512] = {};
        WideToNarrow(path.GetBuffer(), -1, narrow, sizeof narrow);
        const std::string p = narrow;
        std::string bytes;
        for (const auto& [name, content] : self->m_files)
            if (p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0)
                bytes = content;
        DataStream* stream = HeapNew<BytesStream>(path, bytes);
        if (stream) stream->AddRef();
        return stream;
    }

    std::map<std::string, std::string> m_files;
    DataFileRegistry m_registry;
};

// One 36-byte affix record.
inline std::string Affix(const char* shortForm, const char* fullForm, uint16_t flags, int16_t valid = 1) {
    std::string r(AffixRecord::kSize, '\0');
    r[0] = char(valid & 0xFF);
    r[1] = char(uint16_t(valid) >> 8);
    r[2] = char(flags & 0xFF);
    r[3] = char(flags >> 8);
    std::memcpy(&r[AffixRecord::kShortAt], shortForm, std::min<size_t>(std::strlen(shortForm), 8));
    std::memcpy(&r[AffixRecord::kFullAt], fullForm, std::min<size_t>(std::strlen(fullForm), 24));
    return r;
}

inline std::string Utf16Image(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

// A language object whose current language is id and whose texts are the language file lines given
// (in the program's own format: "Key=...", then one line per language).
inline void UseLanguage(Language& language, int32_t id, const std::u16string& texts) {
    language.SetLanguage(id, true);
    const std::string image = Utf16Image(texts);
    language.LoadTextImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
}

inline std::string Narrow(const char16_t* text) {
    char out[512] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

// The Link module opens its name files from the registry it has when it initialises, which is the
// first accessor call of the process unless someone references it anew. For one test it is shut down
// if up, pointed at the test's registry and referenced, so its files are the test's; at the end it is
// shut down again before that registry goes, and pointed back at the Data module's. The modules it
// stands on are kept up for the process, or each shut-down of the Link module would take them down
// with it and leave the later tests without settings or region tables.
class LinkModuleOnRegistry {
public:
    explicit LinkModuleOnRegistry(DataFileRegistry& registry) {
        KeepDependenciesUp();
        LinkModule& module = LinkModule::Instance();
        if (module.IsInitialised() && module.RefCount() == 0) {
            module.AddRef();
            module.Release();
        }
        module.UseDataRegistry(&registry);
        module.AddRef();
    }
    ~LinkModuleOnRegistry() {
        LinkModule::Instance().Release();
        LinkModule::Instance().UseDataRegistry(nullptr);
    }
    LinkModuleOnRegistry(const LinkModuleOnRegistry&) = delete;
    LinkModuleOnRegistry& operator=(const LinkModuleOnRegistry&) = delete;

private:
    static void KeepDependenciesUp() {
        static const bool kept = [] {
            testsupport::KeepUtilityModuleUp();
            ConfigModule::Instance().AddRef();
            DataModule::Instance().AddRef();
            GridModule::Instance().AddRef();
            RegionModule::Instance().AddRef();
            LanguageModule::Instance().AddRef();
            return true;
        }();
        (void)kept;
    }
};

} // namespace linktest
