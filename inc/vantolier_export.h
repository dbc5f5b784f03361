// The XML results export for the raw-data processing application Vantolier:
// the search parameters and the hits or peptide matches of one results file,
// written as an XML document, line by line, to standard output.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <string>

namespace quelto_varnhal {

class qv_peptide;
class qv_protein;
class qv_vornixresults;

// Writes the document of the results file to standard output and answers 0;
// a file that is missing or not a valid results file writes
// "content-type: text/plain", an empty line and "error=FileNotFoundOrInvalid"
// instead and answers -1. reportTop: "FILE" (any case) takes the search's
// REPORT value, "AUTO" (any case) or 0 means automatic, another number n at
// most n hits.
int OutputVantolierResult(const char* resultsFileName, const char* reportTop);

// The hit_component start tag of a protein (the caller closes the element).
void OutputHitComponent(qv_vornixresults* summary, const qv_protein* protein);
// The modpeptides block of a protein; nothing when none of its peptides
// carries a variable modification.
void OutputModPeptides(qv_vornixresults* summary, const qv_protein* protein);
// The peptide start tag of a peptide match.
void OutputPeptideHeader(long hitNumber, qv_peptide* peptide, long query, qv_vornixresults* summary);
// The peak-list index a query title carries ("12: ..." or "...\12:..."), or
// the fallback.
long GetQueryNumber(long fallback, std::string title);

// The report size of a "--reporttop" text.
struct vantolierReportSize {
    double minProbability = 0.0;
    int maxHitsToReport = 0;
};
// fileReport is the search's own REPORT value, taken for "FILE".
vantolierReportSize vantolierReportSizeOf(const std::string& reportTop, int fileReport);

namespace vantolier_text {
// Letters, digits and '_' kept, every other byte up to the first NUL as
// "%xx" (two lower-case hexadecimal digits).
std::string escapeString(std::string text);
// The text as the value of an attribute of a UTF-8 document, well-formed
// whatever its bytes: &, <, > and " as entity references, TAB, LF and CR as
// character references; well-formed UTF-8 unchanged, any other byte taken as
// a Latin-1 character and written in UTF-8; control characters other than
// TAB, LF and CR (and U+FFFE, U+FFFF, which XML does not allow) as U+FFFD.
std::string xmlValue(const std::string& text);
// The same, appended to out.
void appendXmlValue(std::string& out, const std::string& text);
}  // namespace vantolier_text

}  // namespace quelto_varnhal
