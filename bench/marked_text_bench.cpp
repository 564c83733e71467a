// A guidance sentence with two numbers and a street name, translated whole through a German table of
// 2000 keys (scan into a template, look-up, filling in, the tail put back), beside ICU's MessageFormat
// formatting the same German pattern with the same three values. ICU's formatter is built once, before
// the timing, and takes its values as ready texts: the cheapest way it has to do the same work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "language/Language.h"
#include "platform/fs/DeviceFiles.h"
#include "BenchDevice.h"
#include "PairedRatios.h"

namespace {

constexpr int kTableKeys = 2000;
constexpr const char16_t* kSentence = u"In 2.5 km turn right onto <<Hauptstraße>>, then 300 m.";
constexpr const char16_t* kGermanText = u"In ## km rechts abbiegen auf %s, dann ## m";
constexpr const char16_t* kIcuPattern = u"In {0} km rechts abbiegen auf {1}, dann {2} m.";

void Append(std::string& bytes, const std::u16string& text) {
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
}

// Words the table's keys are made of; keys of varied words and lengths spread over the buckets as
// the sentences of a real language file do.
constexpr const char16_t* kWords[] = {u"turn",  u"left",   u"right", u"onto",   u"street", u"exit",
                                      u"keep",  u"merge",  u"take",  u"ramp",   u"toward", u"route",
                                      u"north", u"south",  u"east",  u"west",   u"ferry",  u"toll",
                                      u"drive", u"arrive", u"stop",  u"bridge", u"tunnel", u"road"};
constexpr int kWordCount = int(sizeof kWords / sizeof kWords[0]);

// A German table of many guidance sentences, the one measured among them.
std::string GermanTable() {
    std::string bytes("\xFF\xFE");
    uint32_t seed = 12345;
    for (int i = 0; i < kTableKeys - 1; ++i) {
        std::u16string key = u"In ## km";
        const int words = 2 + i % 6;
        for (int w = 0; w < words; ++w) {
            seed = seed * 1103515245u + 12345u;
            key += u" ";
            key += kWords[(seed >> 16) % kWordCount];
        }
        Append(bytes, u"Key=" + key + u"\nGer=" + key + u" auf Deutsch\n");
    }
    Append(bytes, std::u16string(u"Key=In ## km turn right onto %s, then ## m\nGer=") + kGermanText + u"\n");
    return bytes;
}

Language& German() {
    static Language* language = [] {
        static BenchDevice device("marked-text-bench");
        static Language german(GetTextConverter());
        german.SetLanguage(kLanguageGerman, false);
        const std::string table = GermanTable();
        german.LoadTextImage(reinterpret_cast<const uint8_t*>(table.data()), table.size());
        return &german;
    }();
    return *language;
}

void BM_MarkedTextOurs(benchmark::State& state) {
    Language& language = German();
    CWideString sentence;
    sentence.Assign(kSentence);
    CWideString check = language.TranslateMarkedText(sentence);
    if (!check.EqualsText(u"In 2,5 km rechts abbiegen auf Hauptstraße, dann 300 m.")) {
        state.SkipWithError("the sentence was not translated");
        return;
    }
    for (auto _ : state) {
        CWideString result = language.TranslateMarkedText(sentence);
        benchmark::DoNotOptimize(result.GetBuffer());
    }
}

void BM_MarkedTextIcu(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat format(icu::UnicodeString(kIcuPattern), icu::Locale::getGermany(), status);
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU refused the pattern");
        return;
    }
    const icu::Formattable values[] = {icu::UnicodeString(u"2,5"), icu::UnicodeString(u"Hauptstraße"),
                                       icu::UnicodeString(u"300")};
    for (auto _ : state) {
        icu::UnicodeString result;
        icu::FieldPosition position;
        format.format(values, 3, result, position, status);
        benchmark::DoNotOptimize(result.getBuffer());
    }
}

BENCHMARK(BM_MarkedTextOurs);
BENCHMARK(BM_MarkedTextIcu);

using RatioReporter = PairedRatioReporter;

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.times.find("BM_MarkedTextOurs");
    auto icu = reporter.times.find("BM_MarkedTextIcu");
    double ratio = 0;
    if (ours != reporter.times.end() && icu != reporter.times.end() && icu->second > 0) {
        ratio = ours->second / icu->second;
        std::printf("marked text ratio = %.2f (ours / ICU MessageFormat time)\n", ratio);
    }
    bench::PrintGoal("marked-text translation / ICU MessageFormat", ratio, bench::Goal::kAtMost, 1.0, " x");
    return 0;
}
