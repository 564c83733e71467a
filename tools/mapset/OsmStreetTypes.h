// The street types of the extracts' street names, stored as a base name and a type row of the word
// list "street.typ" (RoadName::streetType), as the geocoder's street parser and the link queries read
// them: types before the name and separate ("Avenue Princesse Grace"), after it and separate
// ("Feldkircher Strasse"), and after it attached ("Landstrasse"). A name is split only where the
// composer of the link queries gives it back unchanged: the type spelt as the table spells it, a base
// left that does not end (or start) with a blank. Pure functions; the rows are fixed by the table.
#pragma once

#include <string>
#include <vector>

#include "tools/mapset/RoadNetwork.h"

// Adds the table's types to the network's street-type list (rows 1, 2, ...; the network's list must
// be empty), so that the rows the names carry are the table's.
void AddOsmStreetTypes(RoadNetwork* network);
// Splits each name that starts or ends with a type of the table into its base and type row.
void ApplyOsmStreetTypes(std::vector<RoadName>* names);
// The name as it was before the split: base and type as the composer joins them.
std::string OsmStreetName(const RoadName& name);
