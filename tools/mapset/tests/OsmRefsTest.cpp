// Every ref of the real extracts (monaco.osm.pbf and liechtenstein-latest.osm.pbf in the project's
// shared data; OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0) through the
// importer's route coder: each piece is refused, or its display text reads back as the same value and
// keeps the ref's digits in their order, so an imported route shows what the map says.
#include <gtest/gtest.h>

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>
#include <set>
#include <string>

#include "region/RouteCoder.h"
#include "tools/mapset/OsmTags.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

constexpr int32_t kImportCountry = 1;

struct RefCollector : osmium::handler::Handler {
    std::set<std::string> refs;
    void way(const osmium::Way& way) {
        if (way.tags()["highway"] == nullptr) return;
        for (const char* key : {"ref", "int_ref"})
            if (const char* value = way.tags()[key])
                for (const std::string& piece : SplitOsmList(value))
                    refs.insert(piece);
    }
};

std::string Digits(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// The digits with leading zeros of each run dropped, as a number is printed.
std::string NumberDigits(const std::string& text) {
    std::string out;
    bool inRun = false;
    bool leading = true;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit) {
            if (inRun && leading) out += '0';
            inRun = false;
            continue;
        }
        if (!inRun) leading = true;
        inRun = true;
        if (leading && c == '0') continue;
        leading = false;
        out += c;
    }
    if (inRun && leading) out += '0';
    return out;
}

TEST(OsmRefsTest, EveryRefIsRefusedOrReadsBackAsItself) {
    const region::RouteCoder coder("", nullptr, true);
    std::set<std::string> accepted;
    std::set<std::string> refused;
    int extracts = 0;
    for (const char* file : {"monaco.osm.pbf", "liechtenstein-latest.osm.pbf"}) {
        const std::string path = mapsettest::OsmExtract(file);
        if (!mapsettest::HaveOsmExtract(path)) continue;
        ++extracts;
        RefCollector collector;
        osmium::io::Reader reader(path, osmium::osm_entity_bits::way);
        osmium::apply(reader, collector);
        reader.close();
        for (const std::string& ref : collector.refs) {
            region::RouteNumber value;
            if (!coder.TextToCode(value, ref.c_str(), kImportCountry, true)) {
                EXPECT_TRUE(region::IsNoRouteNumber(value)) << ref;
                refused.insert(ref);
                continue;
            }
            accepted.insert(ref);
            CNarrowString shown;
            ASSERT_EQ(coder.CodeToText(value, shown, kImportCountry, nullptr), 1) << ref;
            region::RouteNumber again;
            ASSERT_EQ(coder.TextToCode(again, shown.GetBuffer(), kImportCountry, true), 1)
                << ref << " shown as " << shown.GetBuffer();
            EXPECT_EQ(again.code, value.code) << ref << " shown as " << shown.GetBuffer();
            EXPECT_EQ(std::string(again.prefix, 4), std::string(value.prefix, 4)) << ref;
            EXPECT_EQ(Digits(shown.GetBuffer()), NumberDigits(ref))
                << ref << " shown as " << shown.GetBuffer();
        }
    }
    if (extracts < 2) GTEST_SKIP() << "the extracts are not in " << mapsettest::OsmExtract("");
    for (const char* ref : {"E 74", "M 6007", "D 6007", "A 8", "E 80", "GR 653A"})
        EXPECT_EQ(accepted.count(ref), 1u) << ref;
    for (const char* ref : {"D 2204 A", "Bretelle Vistaero", "Rue du Mont Agel"})
        EXPECT_EQ(refused.count(ref), 1u) << ref;
}

} // namespace
