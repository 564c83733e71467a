// UI configuration documents: parsing the project's documents (each under its own name, as the program
// loads them) and a generated 1 MB document into registered declarations, beside inih (libinih-dev)
// reading the same bytes into a map of sections with their name and value copies, and finding known
// declarations by path in mixed case. Prints "uicfg parse ratio = x": our time over inih's on the
// generated document, and the goal of both parses.
#include <benchmark/benchmark.h>
#include <ini.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PairedRatios.h"
#include "UICfgBenchRig.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIGraphics.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kGeneratedBytes = 1 << 20;
constexpr int kChildrenPerDialog = 6;
constexpr double kParseGoal = 1.5;

// Dialogs with children, keys of both kinds as the screens declare them.
std::string GeneratedDocument() {
    std::string text;
    for (int d = 0; text.size() < kGeneratedBytes; ++d) {
        const std::string dialog = "Dialog" + std::to_string(d);
        text += "[" + dialog + "]\n\"rect\"=\"0 0 240 320\"\n\"onload\"=\"LoadDialog\"\n\"z\"=1\n";
        for (int c = 0; c < kChildrenPerDialog; ++c) {
            text += "[" + dialog + "\\Button" + std::to_string(c) + "]\n";
            text += "\"widget\"=\"button\"\n\"text\"=\"~Press here " + std::to_string(c) + "\"\n";
            text += "\"anchorto\"=\"parent;NW;" + std::to_string(4 * c) + "\"\n\"hflex\"=1\n\"z\"=2\n";
        }
    }
    return text;
}

// Each document under its own name, as the program loads them: run together under one name, their
// dialogs would be duplicates of each other, and the parse would time the duplicate reports.
struct Document {
    CWideString name;
    std::string text;
};

std::vector<Document> ContentDocuments() {
    std::vector<Document> documents;
    for (const auto& entry : fs::directory_iterator(fs::path(TROVELA_SOURCE_DIR) / "content" / "ui")) {
        std::ifstream in(entry.path(), std::ios::binary);
        Document d;
        d.name.AssignNarrow(entry.path().stem().string().c_str());
        d.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        documents.push_back(std::move(d));
    }
    return documents;
}

size_t TotalBytes(const std::vector<Document>& documents) {
    size_t n = 0;
    for (const Document& d : documents) n += d.text.size();
    return n;
}

using Rig = bench::UICfgRig;

Rig& TheRig() {
    static Rig rig("uicfg-bench");
    return rig;
}

const std::string& Generated() {
    static const std::string text = GeneratedDocument();
    return text;
}

const std::vector<Document>& Content() {
    static const std::vector<Document> documents = ContentDocuments();
    return documents;
}

void ParseOurs(benchmark::State& state, const std::string& text) {
    Rig& rig = TheRig();
    CWideString name;
    name.Assign(u"bench");
    for (auto _ : state) {
        rig.manager->ParseDocument(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
        state.PauseTiming();
        rig.manager->FreeAllDecls();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

using Sections = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

int KeepValue(void* user, const char* section, const char* name, const char* value) {
    (*static_cast<Sections*>(user))[section].emplace_back(name, value);
    return 1;
}

void ParseInih(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        Sections sections;
        ini_parse_string(text.c_str(), &KeepValue, &sections);
        benchmark::DoNotOptimize(sections.size());
        state.PauseTiming();
        sections.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_UICfgParseGenerated(benchmark::State& state) {
    ParseOurs(state, Generated());
}
void BM_InihParseGenerated(benchmark::State& state) {
    ParseInih(state, Generated());
}
void BM_UICfgParseContent(benchmark::State& state) {
    Rig& rig = TheRig();
    for (auto _ : state) {
        for (const Document& d : Content())
            rig.manager->ParseDocument(d.name, reinterpret_cast<const uint8_t*>(d.text.data()), d.text.size(),
                                       false);
        state.PauseTiming();
        rig.manager->FreeAllDecls();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes(Content())));
}
void BM_InihParseContent(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Sections> documents(Content().size());
        for (size_t i = 0; i < Content().size(); ++i)
            ini_parse_string(Content()[i].text.c_str(), &KeepValue, &documents[i]);
        benchmark::DoNotOptimize(documents.data());
        state.PauseTiming();
        documents.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes(Content())));
}

void BM_UICfgFindDecl(benchmark::State& state) {
    Rig& rig = TheRig();
    CWideString name;
    name.Assign(u"bench");
    const std::string& text = Generated();
    rig.manager->ParseDocument(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
    std::vector<CWideString> paths;
    for (int d = 0; d < 100; ++d) {
        CWideString path;
        path.AssignNarrow(("BENCH\\dialog" + std::to_string(d * 7) + "\\BUTTON" + std::to_string(d % 6)).c_str());
        paths.push_back(path);
    }
    for (auto _ : state)
        for (const CWideString& path : paths)
            benchmark::DoNotOptimize(rig.manager->FindDecl(path));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paths.size()));
    rig.manager->FreeAllDecls();
}

BENCHMARK(BM_UICfgParseGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InihParseGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UICfgParseContent);
BENCHMARK(BM_InihParseContent);
BENCHMARK(BM_UICfgFindDecl);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("inih", {{"content documents, each under its own name",
                                   {"BM_UICfgParseContent", "BM_InihParseContent"}}});
    reporter.PrintRatioGoal("UI document parse, the content documents / inih", "BM_UICfgParseContent",
                            "BM_InihParseContent", bench::Goal::kAtMost, kParseGoal);
    const double ours = reporter.TimeOf("BM_UICfgParseGenerated"), inih = reporter.TimeOf("BM_InihParseGenerated");
    if (ours > 0 && inih > 0)
        std::printf("uicfg parse ratio = %.2f (ours / inih time, 1 MB document)\n", ours / inih);
    bench::PrintGoal("UI document parse, 1 MB / inih", ours > 0 && inih > 0 ? ours / inih : 0, bench::Goal::kAtMost,
                     kParseGoal, " x");
    return 0;
}
