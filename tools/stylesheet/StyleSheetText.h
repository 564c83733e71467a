// The text form of style sheets, which content/styles/ holds: one style a line, its name, then
// field=value pairs separated by blanks, with the field names of DrawStyle (imageName is the text at
// record byte 32). Colours are written 0x..., everything else in decimal; lists (gradientColours,
// gradientStops, fontExtra) as comma-separated values. Fields left out are 0.
//
// The canonical text, which Dump writes and which the project's sheets keep to, lists the non-zero
// fields in DrawStyle's order, so compiling a canonical text and dumping the sheet gives the text back.
// An image name shares its bytes with the fields stored after byte 32 of the record; a field that
// overlaps the name's bytes (with its terminator) is refused.
#pragma once

#include <cstdint>
#include <string>

namespace stylesheet {

// The sheet (header of zeros, one record a line) of the text; false with a message naming the line.
bool Compile(const std::string& text, std::string* sheet, std::string* error);

// The canonical text of a sheet; false when a record cannot be written as text (a record whose image
// name covers fields that hold other bytes too) or the sheet is shorter than its header.
bool Dump(const std::string& sheet, std::string* text, std::string* error);

} // namespace stylesheet
