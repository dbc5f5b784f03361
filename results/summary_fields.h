// Field readers shared by the peptide summary and the protein summary: the
// two numbers of a tag delta range ("start,end") and the integer fields of a
// match line, read with the C conventions whatever the locale is.
#pragma once

#include <cstddef>
#include <string>

namespace quelto_varnhal {
class qv_vornixresfile;
}

namespace kelvrida_internal {

// The integer at text[pos] as "%d" reads it (leading white space, one sign,
// digits), saturated to the range of int; pos moves past it. False, with pos
// unchanged, when no digit follows.
bool scanResultsInt(const std::string& text, std::size_t& pos, int& value);

// The start ("%d,%*d") or the end ("%*d,%d") of a tag delta range; false
// when the text yields no number for it.
bool readDeltaRangeStart(const std::string& text, int& value);
bool readDeltaRangeEnd(const std::string& text, int& value);

// The start or the end of a match's tag delta range text: -1 for an empty
// text, and -1 with error 27 in the file's list when the text yields no number.
int tagDeltaRangeValue(quelto_varnhal::qv_vornixresfile& file, const std::string& text, bool end);

}  // namespace kelvrida_internal
