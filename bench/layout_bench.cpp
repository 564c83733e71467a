// Anchor layout: a generated dialog of 200 labels in 40 rows of five, each row a flex chain between
// the parent's edges with paired sibling anchors, laid out by LayoutChildren; beside it the same
// labels placed from absolute rectangles in one pass (LoadRect of each). Both start every round from
// the same collapsed rectangles. Prints "layout ratio = x": anchored over absolute time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "PairedRatios.h"
#include "UICfgBenchRig.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIGraphics.h"
#include "widgets/WidgetHost.h"

namespace {

namespace fs = std::filesystem;

// Generates the same grid of labels as two dialog texts, builds both once under one host and times
// how each gets its labels back into place. The geometry constants feed the text of both variants,
// so a change to one moves both dialogs; the root and dialog height of 800 is written out
// separately and equals 40 rows of 20. The shared rig is built on first use and checks that the
// two variants agree, then each benchmark collapses its labels and places them again every round.
constexpr int kRows = 40;
constexpr int kColumns = 5;
constexpr int kWidth = 480;
constexpr int kRowHeight = 20;
constexpr int kGap = 2;

std::string Name(int row, int column) {
    std::string name("l");
    name += std::to_string(row);
    name += '_';
    name += std::to_string(column);
    return name;
}

std::string Label(int row, int column, bool anchored) {
    std::string text("[");
    text += Name(row, column);
    text += "]\n\"widget\"=\"label\"\n\"hflex\"=1\n";
    const int top = row * kRowHeight + kGap;
    if (!anchored) {
        // Where the anchored layout puts it: five equal shares between gaps of 2, the first with the
        // remainder of the division.
        const int space = kWidth - (kColumns + 1) * kGap;
        // With the present constants, space is 468, share 93 and remainder 3: column 0 starts at 2
        // and is 96 wide, column 1 starts at 100, and column 4 starts at 385 and ends at 478, one
        // gap short of the edge.
        const int share = space / kColumns, remainder = space % kColumns;
        const int width = share + (column == 0 ? remainder : 0);
        const int left = kGap + column * (share + kGap) + (column == 0 ? 0 : remainder);
        text += "\"rect\"=\"";
        text += std::to_string(left);
        text += ' ';
        text += std::to_string(top);
        text += ' ';
        text += std::to_string(width);
        text += " 16\"\n";
        return text;
    }
    // The starting rectangle is the one Collapse restores. Row 3, column 1 gets
    // "parent;N;62;l3_0;E;2;l3_2;W;2", so an inner label also names a sibling that comes later in
    // the text. The side offsets are literal and must equal kGap.
    text += "\"rect\"=\"0 0 1 16\"\n\"anchorto\"=\"parent;N;";
    text += std::to_string(top);
    if (column == 0) {
        text += ";parent;W;2";
    } else {
        text += ';';
        text += Name(row, column - 1);
        text += ";E;2";
    }
    if (column == kColumns - 1) {
        text += ";parent;E;2";
    } else {
        text += ';';
        text += Name(row, column + 1);
        text += ";W;2";
    }
    text += "\"\n";
    return text;
}

// Labels are emitted row by row in both variants, which lets the rig compare children by index.
std::string Dialog(bool anchored) {
    std::string text = "\"rect\"=\"0 0 " + std::to_string(kWidth) + " 800\"\n";
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            text += Label(r, c, anchored);
    return text;
}

struct Rig : bench::UICfgRig {
    Rig() : UICfgRig("layout-bench") {
        SetWidgetHost(&host);
        host.MakeRoot(kWidth, 800);
        for (bool a : {true, false}) {
            const std::string text = Dialog(a);
            CWideString name;
            name.Assign(a ? u"anchored" : u"absolute");
            manager->ParseDocument(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
            (a ? anchored : absolute) = host.BuildUnderRoot(name, true);
        }
        // Both ways must place every label alike, or the comparison compares nothing.
        for (uint32_t i = 0; i < anchored->GetChildCount(); ++i) {
            // These are the rectangles as building left them, before any timed round. A mismatch
            // goes to stderr and the run continues.
            const ShortRect p = anchored->Child(i)->GetRect(), q = absolute->Child(i)->GetRect();
            if (p.left != q.left || p.top != q.top || p.right != q.right || p.bottom != q.bottom)
                std::fprintf(stderr, "label %u: anchored (%d, %d, %d, %d), absolute (%d, %d, %d, %d)\n", i, p.left,
                             p.top, p.right, p.bottom, q.left, q.top, q.right, q.bottom);
        }
    }
    // The host is reset while it is still the registered widget host, and only then unregistered.
    ~Rig() {
        host.Reset();
        SetWidgetHost(nullptr);
    }
    StandInHost host;
    QorWidget* anchored = nullptr;
    QorWidget* absolute = nullptr;
};

// Both benchmarks call this before their timed loop, so parsing and building stay out of the
// measurement.
Rig& TheRig() {
    static Rig rig;
    return rig;
}

// Without this, every round after the first would start from labels already in place.
void Collapse(QorWidget* dialog) {
    for (uint32_t i = 0; i < dialog->GetChildCount(); ++i)
        dialog->Child(i)->SetRect(0, 0, 1, 16);
}

void BM_LayoutAnchored(benchmark::State& state) {
    QorWidget* dialog = TheRig().anchored;
    for (auto _ : state) {
        // Collapsing is timed here and in the absolute case alike, so its cost is part of both
        // sides of the ratio.
        Collapse(dialog);
        benchmark::DoNotOptimize(dialog->LayoutChildren());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kColumns);
}

void BM_LayoutAbsolute(benchmark::State& state) {
    QorWidget* dialog = TheRig().absolute;
    for (auto _ : state) {
        Collapse(dialog);
        for (uint32_t i = 0; i < dialog->GetChildCount(); ++i)
            dialog->Child(i)->LoadRect();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kColumns);
}

BENCHMARK(BM_LayoutAnchored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutAbsolute)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.TimeOf("BM_LayoutAnchored"), flat = reporter.TimeOf("BM_LayoutAbsolute");
    // Both times must be positive, which also keeps the division from a zero divisor.
    if (ours > 0 && flat > 0)
        std::printf("layout ratio = %.2f (anchored / absolute time, 200 labels)\n", ours / flat);
    return 0;
}
