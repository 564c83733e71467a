// The geocode tool as a user runs it, on Monaco (OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0; monaco.osm.pbf of the project's shared data) imported with the map-set command.
// Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

using testsupport::ChildProcess;

class GeocodeToolTest : public tooltest::ImportedMonacoTest {};

TEST_F(GeocodeToolTest, PointsGetTheirPlaceAndRoad) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<const char*> says;
    };
    const std::string set = s_dir ? s_dir->File("monaco") : "";
    const std::vector<Case> cases = {
        {{set, "--near", "43.7396,7.4281"},
         0,
         {"city Monaco | state MC | county  | zip 98000\n", "\naddress ", " | link "}},
        {{set, "--near", "43.7483,7.4220"},
         0,
         {"city Beausoleil | state FR | county  | zip 06240\n", "address Chemin Romain"}},
        // Far out at sea: no cell, no road.
        {{set, "--near", "0,0"}, 1, {"city  | state  | county  | zip \n", "address  | link none\n"}},
        {{set, "--near", "43.7396"}, 2, {"is not a point", "usage"}},
        {{set, "--nowhere", "43.7396,7.4281"}, 2, {"usage"}},
        // Place lines: a postcode, a city name, a text that names nothing, an empty text.
        {{set, "--place", "98000"}, 0, {"0 Monaco | MC | 98000 | ", " | type 2\n", "\nunique 0 flags 0x0\n"}},
        {{set, "--place", "Monte Carlo"},
         0,
         {"0 Monte Carlo | MC | 98000 | 43.740296,7.426559 | type 1\n", "unique 1"}},
        {{set, "--place", "Xyzzy Qqq"}, 1, {"unique 0 flags 0x20\n"}},
        {{set, "--place", ""}, 1, {"unique 0 flags 0x1\n"}},
        {{s_dir ? s_dir->File("absent") : "", "--near", "43.7396,7.4281"}, 1, {"no grids"}},
        // Whole addresses, and a stop geocoded in place; a street line without a place finds nothing.
        {{set, "10 Avenue Princesse Grace, 98000 Monaco"},
         0,
         {"confidence 100 flags 0x0 results 1\n", "0 trust 100 43.74",
          " 10 Avenue Princesse Grace | 98000 Monaco\n"}},
        {{set, "--stop", "54 Boulevard d'Italie, 98000 Monaco"},
         0,
         {"stop 0 count 1 43.74", " 54 Boulevard d'Italie | 98000 Monaco | \n"}},
        {{set, "Nowhere Lane 7"}, 1, {"confidence 0 flags 0x1 results 0 (0x1 no postcode or city)\n"}},
        {{set, "Nowhere Lane 7, 12345 Xyzzy"},
         1,
         {"confidence 0 flags 0x70 results 0 (0x10 postcode not found; 0x20 no city of that name; 0x40 "
          "postcode "
          "not found in the state)\n"}},
        // The abbreviation of a street type, through the word lists the import wrote.
        {{set, "10 Av. Princesse Grace, 98000 Monaco"}, 0, {" 10 Avenue Princesse Grace | 98000 Monaco\n"}},
        // What the best street match did not find, in words.
        {{set, "12 Rue des Licornes, 98000 Monaco"}, 0, {"\nstreet (0x800 no street of that name)\n"}},
        // Two streets where they meet, and the streets meeting one listed.
        {{set, "Boulevard des Moulins & Avenue de la Costa, 98000 Monaco"},
         0,
         {"0 trust 100 43.739716,7.425153  Boulevard des Moulins & Avenue de la Costa | 98000 Monaco\n"}},
        {{set, "--rank-cross", "Avenue de la Costa, 98000 Monaco"},
         0,
         {" Avenue de la Costa & Boulevard des Moulins | 98000 Monaco\n",
          " Avenue de la Costa & Avenue Princesse Alice | 98000 Monaco\n"}},
        // The streets of a place as the type-ahead list shows them.
        {{set, "--streets", "Monaco", "Princ"}, 0, {"Avenue Princesse Grace\n"}},
        {{set, "--streets", "Xyzzy Qqq", "a"}, 1, {"no place"}},
        {{set, "--streets", "Monaco"}, 2, {"usage"}},
        // The house-number rows of a street: the number found on its side, a street the place lacks, a
        // number that is none.
        {{set, "--street-detail", "Monaco", "Avenue Princesse Grace", "10"},
         0,
         {" flags 0x30 side 0 0-0 | Avenue Princesse Grace, 98000 | ",
          // The side's range reaches past its numbers where that puts the interpolation by the houses.
          " flags 0x11 side 2 ", " | 10 Avenue Princesse Grace, 98000 | 43.7"}},
        {{set, "--street-detail", "Monaco", "Xyzzy Qqq"}, 1, {"no street"}},
        {{set, "--street-detail", "Monaco", "Avenue Princesse Grace", "-3"},
         2,
         {"not a house number", "usage"}},
        // The house-number choices of a street, with their locations; its cross streets.
        {{set, "--numbers", "Monaco", "Avenue Princesse Grace", "10"},
         0,
         {"No House Number\n  Avenue Princesse Grace, 98000 | 43.7",
          "\n10 Avenue Princesse Grace\n  10 Avenue"}},
        {{set, "--numbers", "Monaco", "Avenue Princesse Grace", "99999999999999999999"},
         0,
         {"\nNearest number\\n", " Avenue Princesse Grace\n"}},
        {{set, "--cross", "Monaco", "Avenue Princesse Grace", "rond"},
         0,
         {"Rond-Point du Portier | 43.74", "\nRond-Point du Sporting | 43.74"}},
        {{set, "--numbers", "Monaco", "Avenue Princesse Grace"}, 2, {"usage"}},
        // The places near a place, by name and by category name.
        {{set, "--nearby", "Monaco", "Pharmacie"}, 0, {"Pharmacie Azurea | ", "\nPharmacie Ferry | "}},
        {{set, "--nearby", "Xyzzy Qqq", "Pharmacie"}, 1, {"no place"}},
        // The place lists as the user types, a whole address at once and the wizard's steps.
        {{set, "--cities", "Beau"}, 0, {"0 Beausoleil, FR | city3 | 43.74"}},
        {{set, "--cities", "Mon", "--keys"}, 0, {"> M\n", "> Mo\n", "> Mon\n"}},
        {{set, "--postcodes", "98000"}, 0, {"98000  Monaco, MC,  | city0 | 43.73"}},
        {{set, "--cities", "Beau", "--kind", "9"}, 2, {"usage"}},
        {{set, "--resolve", "10 Avenue Princesse Grace", "Monaco"},
         0,
         {"flags 0x11\n", "10 Avenue Princesse Grace | Monaco | 98000 | 43.74", "answer 5\n"}},
        {{set, "--steps", "Monaco", "Avenue Princesse Grace", "10"},
         0,
         {"choice 1\n", "stop 10 Avenue Princesse Grace | Monaco | 98000 | 43.74"}},
    };
    for (const Case& c : cases) {
        ChildProcess tool;
        ASSERT_TRUE(tool.Start(GEOCODE_PATH, c.arguments));
        EXPECT_EQ(tool.WaitForExit(kGenerousMs), c.status) << tool.Output();
        for (const char* text : c.says)
            EXPECT_NE(tool.Output().find(text), std::string::npos) << text << " in:\n" << tool.Output();
    }
}

} // namespace
