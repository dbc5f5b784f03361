// The XML results export: one document per results file, written as text
// line by line to standard output, hits and peptides in the order the
// summaries deliver them.
#include "vantolier_export.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numbers.h"
#include "qv_inputquery.h"
#include "qv_peptide.h"
#include "qv_peptidesummary.h"
#include "qv_protein.h"
#include "qv_proteinsummary.h"
#include "qv_searchparams.h"
#include "qv_vornixresfile.h"
#include "qv_vornixresults.h"
#include "qv_xml_namespace.h"
#include "results_numbers.h"
#include "string_helpers.h"

namespace quelto_varnhal {

namespace {

const char kKeepAliveText[] = "<!-- %d seconds -->\n";
const char kXsiNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
const char kSchemaFile[] = "/vantolier_vornix_search_1.xsd";
const int kRanksPerQuery = 10;
const int kAutoMaxHits = 999999;
const double kAutoMinProbability = 0.05;
const std::size_t kShortDescriptionLength = 40;

void writeLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// A double in the stream's default form (general notation, six significant
// digits), with a '.' whatever the process locale; answers the end of the
// text written into `text`.
char* formatDouble(double value, char (&text)[kelvrida_internal::kGeneralNumberRoom]) {
    return kelvrida_internal::formatResultsGeneral(value, text);
}

std::string formatDouble(double value) {
    char text[kelvrida_internal::kGeneralNumberRoom];
    return std::string(text, formatDouble(value, text));
}

// A score as an integer: plus 0.5, truncated toward zero.
long long roundedScore(double score) {
    const double v = score + 0.5;
    if (!std::isfinite(v)) return 0;
    if (v >= static_cast<double>(LLONG_MAX)) return LLONG_MAX;
    if (v <= static_cast<double>(LLONG_MIN)) return LLONG_MIN;
    return static_cast<long long>(v);
}

// The bytes of one line being built: in place up to a size that nearly
// every line fits, so that a line needs no allocation.
// kept: a std::string per line (reserve 512) writes 3M tags in 0.28 vs 0.21 s, same peak memory.
class lineText {
public:
    lineText() = default;
    lineText(const lineText&) = delete;
    lineText& operator=(const lineText&) = delete;

    void put(const char* text, std::size_t length) {
        // An empty view may have no bytes at all.
        if (length == 0) return;
        std::memcpy(room(length), text, length);
        used += length;
    }
    void put(std::string_view text) { put(text.data(), text.size()); }
    void put(char c) {
        *room(1) = c;
        ++used;
    }
    // Room for `length` more bytes at the end; advance() takes in what was
    // written there.
    char* room(std::size_t length) {
        if (capacity - used < length) grow(used + length);
        return data + used;
    }
    void advance(std::size_t length) { used += length; }
    void write() const { std::fwrite(data, 1, used, stdout); }

private:
    void grow(std::size_t needed) {
        const std::size_t bigger = std::max(2 * capacity, needed);
        std::unique_ptr<char[]> block(new char[bigger]);
        std::memcpy(block.get(), data, used);
        heap = std::move(block);
        data = heap.get();
        capacity = bigger;
    }

    char inPlace[512];
    char* data = inPlace;
    std::size_t capacity = sizeof inPlace;
    std::size_t used = 0;
    std::unique_ptr<char[]> heap;
};

// The bytes that go into an attribute value as they are, by byte value
// (the export asks this of every byte it writes): printable ASCII other than
// &, <, > and ".
struct plainXmlBytes {
    bool plain[256] = {};
    constexpr plainXmlBytes() {
        for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '&' && c != '<' && c != '>' && c != '"';
    }
};
constexpr plainXmlBytes kPlainXmlBytes;

bool isPlainXmlChar(unsigned char c) { return kPlainXmlBytes.plain[c]; }

bool isPlainXmlValue(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return isPlainXmlChar(static_cast<unsigned char>(c)); });
}

// A start tag built attribute by attribute in one buffer and written as one
// line; every text value is XML-escaped (numbers need no escaping).
class tag {
public:
    explicit tag(std::string_view start) { text.put(start); }
    tag& attr(std::string_view name, std::string_view value) {
        open(name);
        if (isPlainXmlValue(value)) {
            text.put(value);
        } else {
            std::string escaped;
            vantolier_text::appendXmlValue(escaped, std::string(value));
            text.put(escaped);
        }
        text.put('"');
        return *this;
    }
    tag& attr(std::string_view name, const std::string& value) { return attr(name, std::string_view(value)); }
    tag& attr(std::string_view name, long long value) { return integer(name, value); }
    tag& attr(std::string_view name, int value) { return integer(name, value); }
    tag& attr(std::string_view name, long value) { return integer(name, value); }
    tag& attr(std::string_view name, double value) {
        open(name);
        char* at = text.room(kelvrida_internal::kGeneralNumberRoom);
        text.advance(static_cast<std::size_t>(kelvrida_internal::formatResultsGeneral(value, at) - at));
        text.put('"');
        return *this;
    }
    void end(std::string_view ending) {
        text.put(ending);
        text.put('\n');
        text.write();
    }

private:
    void open(std::string_view name) {
        text.put(' ');
        text.put(name);
        text.put("=\"", 2);
    }
    tag& integer(std::string_view name, long long value) {
        open(name);
        const std::size_t room = 24;
        char* at = text.room(room);
        text.advance(static_cast<std::size_t>(std::to_chars(at, at + room, value).ptr - at));
        text.put('"');
        return *this;
    }

    lineText text;
};

void writeParameter(const std::string& name, const std::string& value) {
    tag("<Parameter").attr("name", name).attr("value", value).end(" />");
}

bool isModified(std::string_view varMods) { return varMods.find_first_not_of('0') != std::string_view::npos; }

// The start tag of a match in the export; an unmodified match (all zeros)
// gets an empty modification text.
void writePeptideHeader(long hitNumber, double mrExp, double mrCalc, std::string_view sequence, double expect,
                        std::string_view mods, std::string_view neutralLosses, double ionsScore) {
    tag("<peptide ")
        .attr("hitnum", hitNumber)
        .attr("MrExp", mrExp)
        .attr("MrCalc", mrCalc)
        .attr("pepStr", sequence)
        .attr("exp", expect)
        .attr("modStr", isModified(mods) ? mods : std::string_view())
        .attr("NLs", neutralLosses)
        .attr("ion_score", roundedScore(ionsScore))
        .end(">");
}

void writePeptideHeader(long hitNumber, const qv_peptidesummary::printedMatch& match, int q,
                        qv_vornixresults* summary) {
    writePeptideHeader(hitNumber, match.mrExp, match.mrCalc, match.sequence,
                       summary->getPeptideExpectationValue(match.ionsScore, q), match.modifications, match.primaryNl,
                       match.ionsScore);
}

// The value of the digits [from, to) of a text, clamped to LONG_MAX.
long digitValue(const std::string& text, std::size_t from, std::size_t to) {
    kelvrida_internal::NumberRules digitsOnly;
    digitsOnly.skipLeadingBlanks = false;
    digitsOnly.allowSign = false;
    long value = 0;
    kelvrida_internal::readNumber(text.substr(from, to - from).c_str(), value, digitsOnly);
    return value;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t firstNonDigit(const std::string& text, std::size_t from) {
    std::size_t k = from;
    while (k < text.size() && isDigit(text[k])) ++k;
    return k;
}

void writeSearchParameters(const qv_searchparams& params) {
    writeLine("<SearchParameters>");
    writeParameter("SEARCH", params.getSEARCH());
    writeParameter("COM", params.getCOM());
    writeParameter("DB", params.getDB());
    writeParameter("CLE", params.getCLE());
    writeParameter("TAXONOMY", params.getTAXONOMY());
    writeParameter("ITOL", formatDouble(params.getITOL()));
    writeParameter("ITOLU", params.getITOLU());
    writeParameter("TOL", formatDouble(params.getTOL()));
    writeParameter("TOLU", params.getTOLU());
    writeParameter("INSTRUMENT", params.getINSTRUMENT());
    writeParameter("PFA", std::to_string(params.getPFA()));
    writeParameter("SEG", std::to_string(params.getSEG()));
    writeParameter("ICAT", params.getICAT() ? "1" : "0");
    writeParameter("MODS", params.getMODS());
    writeParameter("IT_MODS", params.getIT_MODS());
    writeParameter("REPORT", std::to_string(params.getREPORT()));
    writeParameter("MASS", params.getMASS());
    writeLine("</SearchParameters>");
}

// Every parameter whose key starts with '_', in key order.
void writeUserDefinedParameters(const qv_vornixresfile& file) {
    writeLine("<UserDefinedParameters>");
    for (int i = 1;; ++i) {
        const std::string key = file.enumerateSectionKeys(qv_vornixresfile::SECTION_PARAMETERS, i);
        if (key.empty()) break;
        if (key[0] == '_')
            writeParameter(key, file.getSectionValueStr(qv_vornixresfile::SECTION_PARAMETERS, key.c_str()));
    }
    writeLine("</UserDefinedParameters>");
}

void writeHitComponent(qv_vornixresults* summary, const qv_protein* protein) {
    OutputHitComponent(summary, protein);
    OutputModPeptides(summary, protein);
    writeLine("</hit_component>");
}

void writePMF(qv_vornixresfile& file, const qv_searchparams& params, const vantolierReportSize& size) {
    tag("<SearchTypePMF").attr("PeakListIndex", GetQueryNumber(1, params.getCOM())).end(" >");
    std::unique_ptr<qv_vornixresults> summary(new qv_proteinsummary(
        file, qv_vornixresults::RESFLAG_GROUP_PROTEINS | qv_vornixresults::RESFLAG_PROTEIN_SUMMARY, size.minProbability,
        size.maxHitsToReport, nullptr, nullptr));
    const int hits = summary->getNumberOfHits();
    for (int h = 1; h <= hits; ++h) {
        qv_protein* hit = summary->getHit(h);
        if (hit == nullptr) continue;
        const bool mixture = hit->isPMFMixture();
        tag("<hit")
            .attr("type", std::string(mixture ? "Mixture" : "Protein"))
            .attr("score", roundedScore(hit->getScore()))
            .end(">");
        writeLine("<hit_components>");
        if (mixture) {
            for (int c = 1; c <= hit->getNumComponents(); ++c) {
                const qv_protein* component = hit->getComponent(c);
                if (component != nullptr) writeHitComponent(summary.get(), component);
            }
        } else {
            writeHitComponent(summary.get(), hit);
        }
        writeLine("</hit_components>");
        writeLine("</hit>");
    }
    summary.reset();
    writeLine("</SearchTypePMF>");
}

// The short descriptions the protein lines show, escaped: a protein is
// named by many matches, and its description is looked up and escaped once
// instead of on each of their lines. The lines name proteins in no order, so
// the texts lie in one block and a protein finds its own through one slot
// of an open-addressing table (at most half full).
// kept: 100k short-peak MIME, --xmlresults --reporttop 50: with a
// std::unordered_map of strings the export's own code (the look-ups inlined)
// took 9.5-10.2% of 14 K perf samples; with this, 3.1-3.5% of 12 K.
class shortDescriptions {
public:
    explicit shortDescriptions(const qv_vornixresults& summary) : summary(summary), slots(FIRST_SLOTS) {}

    std::string_view of(const qv_protein& protein) {
        if (2 * (known + 1) > slots.size()) grow();
        slot& s = slotOf(&protein);
        if (s.protein == nullptr) {
            std::string description = summary.getProteinDescription(protein);
            if (description.size() > kShortDescriptionLength) description.resize(kShortDescriptionLength);
            description = vantolier_text::escapeString(std::move(description));
            // An escaped text holds no NUL: each ends at the one put after it.
            s = slot{&protein, texts.size()};
            texts += description;
            texts += '\0';
            ++known;
        }
        return std::string_view(texts.data() + s.offset);
    }

private:
    static constexpr std::size_t FIRST_SLOTS = 1024;
    struct slot {
        const qv_protein* protein;
        std::size_t offset;
    };

    // The slot of the protein, or the empty slot where it goes.
    slot& slotOf(const qv_protein* protein) {
        const std::size_t mask = slots.size() - 1;
        std::size_t at = static_cast<std::size_t>(
            (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(protein)) * 0x9E3779B97F4A7C15ull) >> 20);
        for (at &= mask; slots[at].protein != nullptr && slots[at].protein != protein; at = (at + 1) & mask) {}
        return slots[at];
    }

    void grow() {
        std::vector<slot> before(2 * slots.size(), slot{nullptr, 0});
        before.swap(slots);
        for (const slot& s : before)
            if (s.protein != nullptr) slotOf(s.protein) = s;
    }

    const qv_vornixresults& summary;
    std::vector<slot> slots;
    std::size_t known = 0;
    std::string texts;
};

// The first protein a match line names: its accession (within the file's
// bytes) and frame. When the line names none the accession has no data (an
// accession written "" is empty but has).
struct namedProtein {
    std::string_view accession;
    int frame = 0;
};

namedProtein proteinNamedBy(std::string_view value) {
    namedProtein named;
    const std::size_t first = value.find('"');
    const std::size_t second = first == std::string_view::npos ? std::string_view::npos : value.find('"', first + 1);
    if (second == std::string_view::npos) return named;
    named.accession = value.substr(first + 1, second - first - 1);
    if (second + 2 < value.size()) named.frame = kelvrida_internal::readResultsInt(value.substr(second + 2, 10));
    return named;
}

// The protein a match names: from the line the summary read (the one the
// file gives for the match's key), else from the line looked up by key.
namedProtein proteinNamedBy(qv_vornixresfile& file, int q, int r, const qv_peptidesummary::printedMatch& printed) {
    if (printed.line.data() != nullptr) return proteinNamedBy(printed.line);
    char key[48] = "q";
    char* at = std::to_chars(key + 1, key + 20, q).ptr;
    *at++ = '_';
    *at++ = 'p';
    *std::to_chars(at, at + 20, r).ptr = '\0';
    return proteinNamedBy(file.getSectionValueView(qv_vornixresfile::SECTION_PEPTIDES, key));
}

// The protein line of a match whose first protein is `protein`; null when
// it has none, and then the protein its line names.
void writeProteinLine(qv_vornixresults* summary, shortDescriptions& descriptions, const qv_protein* protein,
                      const namedProtein& named) {
    std::string accession;
    int frame = 0;
    if (protein != nullptr) {
        frame = protein->getFrame();
        accession = protein->getAccession();
    } else if (named.accession.data() != nullptr) {
        accession.assign(named.accession);
        protein = summary->getProtein(accession.c_str());
        frame = named.frame;
    }
    tag line(" <protein ");
    line.attr("acc", accession).attr("frame", frame);
    if (protein != nullptr) {
        line.attr("score", roundedScore(protein->getScore()))
            .attr("desc", descriptions.of(*protein))
            .attr("queryMatch", protein->getNumDisplayPeptides());
    }
    line.end(" />");
}

void writeMIS(qv_vornixresfile& file, const vantolierReportSize& size) {
    writeLine("<SearchTypeMIS>");
    std::unique_ptr<qv_peptidesummary> summary(new qv_peptidesummary(file, qv_vornixresults::RESFLAG_GROUP_PROTEINS,
                                                                     size.minProbability, size.maxHitsToReport, nullptr,
                                                                     0.0, 0, nullptr));
    const int queries = file.getNumQueries();
    // Each match is read from the summary's record, or as a copy where the
    // record cannot give it as it is: the summary keeps no match object for
    // what the export only reads.
    qv_peptide peptide;
    shortDescriptions descriptions(*summary);
    // A query's ranks are read first, so that the proteins their lines name
    // are fetched from memory together before they are looked up.
    struct rankRead {
        qv_peptidesummary::printedRead read;
        qv_peptidesummary::printedMatch printed;
        namedProtein named;
    };
    rankRead ranks[kRanksPerQuery];
    std::string_view accessions[kRanksPerQuery];
    for (int q = 1; q <= queries; ++q) {
        const std::string title = qv_inputquery::decodeTitle(file.getQuerySectionValueStr(q, "title"));
        tag("<query").attr("Query", q).attr("PeakListIndex", GetQueryNumber(q, title)).end(">");
        std::size_t named = 0;
        for (int r = 1; r <= kRanksPerQuery; ++r) {
            rankRead& rank = ranks[r - 1];
            rank.printed = qv_peptidesummary::printedMatch();
            rank.named = namedProtein();
            rank.read = summary->readPrintedMatch(q, r, rank.printed);
            if (rank.read != qv_peptidesummary::PRINTED || rank.printed.missedCleavages == -1 ||
                rank.printed.firstProtein != nullptr)
                continue;
            rank.named = proteinNamedBy(file, q, r, rank.printed);
            if (!rank.named.accession.empty()) accessions[named++] = rank.named.accession;
        }
        summary->prefetchProteins(accessions, named);
        for (int r = 1; r <= kRanksPerQuery; ++r) {
            // A rank without a match would only give an empty match (no
            // cleavages), which is skipped: none is made for it.
            rankRead& rank = ranks[r - 1];
            if (rank.read == qv_peptidesummary::NOTHING_HELD) continue;
            const qv_protein* firstProtein = nullptr;
            if (rank.read == qv_peptidesummary::PRINTED) {
                if (rank.printed.missedCleavages == -1) continue;
                writePeptideHeader(r, rank.printed, q, summary.get());
                firstProtein = rank.printed.firstProtein;
            } else {
                if (!summary->copyHeldPeptide(q, r, peptide) || peptide.getMissedCleavages() == -1) continue;
                OutputPeptideHeader(r, &peptide, q, summary.get());
                firstProtein = peptide.getProtein(1);
                if (firstProtein == nullptr) rank.named = proteinNamedBy(file, q, r, rank.printed);
            }
            writeProteinLine(summary.get(), descriptions, firstProtein, rank.named);
            writeLine("</peptide>");
        }
        writeLine("</query>");
    }
    summary.reset();
    writeLine("</SearchTypeMIS>");
}

}  // namespace

namespace vantolier_text {

namespace {

const std::uint32_t kReplacementCharacter = 0xFFFD;

// The well-formed UTF-8 sequences by their first byte: the length, and the
// range of the second byte (every further byte is 80..BF). Overlong forms,
// surrogates and values above U+10FFFF are not among them.
struct utf8Lead {
    unsigned char first;
    unsigned char last;
    std::size_t length;
    unsigned char secondMin;
    unsigned char secondMax;
};
const utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// The length of the well-formed UTF-8 sequence at text[at] and its code
// point; 0 when the bytes there are not one.
std::size_t utf8SequenceLength(const std::string& text, std::size_t at, std::uint32_t& code) {
    const unsigned char first = static_cast<unsigned char>(text[at]);
    for (const utf8Lead& lead : kUtf8Leads) {
        if (first < lead.first || first > lead.last) continue;
        if (text.size() - at < lead.length) return 0;
        const unsigned char second = static_cast<unsigned char>(text[at + 1]);
        if (second < lead.secondMin || second > lead.secondMax) return 0;
        std::uint32_t value = first & (0xFFu >> (lead.length + 1));
        for (std::size_t k = 1; k < lead.length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[at + k]);
            if ((next & 0xC0) != 0x80) return 0;
            value = (value << 6) | (next & 0x3Fu);
        }
        code = value;
        return lead.length;
    }
    return 0;
}

// A character XML 1.0 allows and that is not a control character other than
// TAB, LF and CR.
bool isXmlChar(std::uint32_t code) {
    if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
    if (code >= 0x7F && code <= 0x9F) return false;
    return code != 0xFFFE && code != 0xFFFF;
}

void appendCodePoint(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A character kept in an attribute value as a reference, so that a parser
// does not normalise it to a blank.
void appendCharReference(std::string& out, std::uint32_t code) {
    out += "&#";
    out += std::to_string(code);
    out += ';';
}

void appendAsciiChar(std::string& out, char c) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: out += c; break;
    }
}

}  // namespace

std::string escapeString(std::string text) {
    static const char hex[] = "0123456789abcdef";
    // Written in place into room for the longest result, then cut to size.
    std::string out(3 * text.size(), '\0');
    char* at = &out[0];
    for (char c : text) {
        if (c == '\0') break;
        const unsigned char u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (plain) {
            *at++ = c;
        } else {
            *at++ = '%';
            *at++ = hex[u >> 4];
            *at++ = hex[u & 0xF];
        }
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

void appendXmlValue(std::string& out, const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        // A run of printable ASCII that needs no reference goes in at once.
        std::size_t plain = i;
        while (plain < text.size() && isPlainXmlChar(static_cast<unsigned char>(text[plain]))) ++plain;
        if (plain > i) {
            out.append(text, i, plain - i);
            i = plain;
            continue;
        }
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            appendAsciiChar(out, static_cast<char>(byte));
            ++i;
            continue;
        }
        std::uint32_t code = byte;
        std::size_t length = byte < 0x80 ? 1 : utf8SequenceLength(text, i, code);
        // Not UTF-8: the byte is a Latin-1 character.
        const bool latin1 = length == 0;
        if (latin1) length = 1;
        if (!isXmlChar(code))
            appendCodePoint(out, kReplacementCharacter);
        else if (code == '\t' || code == '\n' || code == '\r')
            appendCharReference(out, code);
        else if (latin1)
            appendCodePoint(out, code);
        else
            out.append(text, i, length);
        i += length;
    }
}

std::string xmlValue(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    appendXmlValue(out, text);
    return out;
}

}  // namespace vantolier_text

vantolierReportSize vantolierReportSizeOf(const std::string& reportTop, int fileReport) {
    vantolierReportSize size;
    int hits = 0;
    bool automatic = false;
    if (kelvrida_internal::queltoStrcasecmp(reportTop.c_str(), "FILE") == 0) {
        hits = fileReport;
        automatic = hits == 0;
    } else {
        hits = kelvrida_internal::leadingInt(reportTop.c_str());
        automatic = kelvrida_internal::queltoStrcasecmp(reportTop.c_str(), "AUTO") == 0 || hits == 0;
    }
    if (automatic) {
        size.minProbability = kAutoMinProbability;
        size.maxHitsToReport = kAutoMaxHits;
    } else {
        size.maxHitsToReport = hits;
    }
    return size;
}

long GetQueryNumber(long fallback, std::string title) {
    if (title.empty()) return fallback;
    if (isDigit(title[0])) {
        const std::size_t k = firstNonDigit(title, 0);
        if (k < title.size() && title[k] == ':') return digitValue(title, 0, k);
        return fallback;
    }
    std::size_t s = 0;
    while (s < title.size()) {
        const std::size_t j = title.find('\\', s);
        if (j == std::string::npos) break;
        const std::size_t k = firstNonDigit(title, j + 1);
        if (k < title.size() && title[k] == ':') return digitValue(title, j + 1, k);
        s = j + 2;
    }
    return fallback;
}

void OutputHitComponent(qv_vornixresults* summary, const qv_protein* protein) {
    const std::string accession = protein->getAccession();
    tag("<hit_component")
        .attr("hit", protein->getProteinSummaryHit())
        .attr("accession", accession)
        .attr("mass", summary->getProteinMass(accession.c_str()))
        .attr("score", roundedScore(protein->getScore()))
        .attr("frame", protein->getFrame())
        .attr("description", vantolier_text::escapeString(summary->getProteinDescription(accession.c_str())))
        .attr("numPeptides", protein->getNumPeptides())
        .end(">");
}

void OutputModPeptides(qv_vornixresults* summary, const qv_protein* protein) {
    bool any = false;
    for (int i = 1; i <= protein->getNumPeptides(); ++i) {
        const qv_peptide peptide = summary->getPeptide(protein->getPeptideQuery(i), protein->getPeptideP(i));
        const std::string mods = peptide.getVarModsStr();
        if (!isModified(mods)) continue;
        if (!any) writeLine("<modpeptides>");
        any = true;
        tag("<modpeptide")
            .attr("start", protein->getPeptideStart(i))
            .attr("end", protein->getPeptideEnd(i))
            .attr("modStr", mods)
            .end("/>");
    }
    if (any) writeLine("</modpeptides>");
}

void OutputPeptideHeader(long hitNumber, qv_peptide* peptide, long query, qv_vornixresults* summary) {
    const double expect = summary->getPeptideExpectationValue(peptide->getIonsScore(), static_cast<int>(query));
    writePeptideHeader(hitNumber, peptide->getMrExp(), peptide->getMrCalc(), peptide->getPeptideStr(true), expect,
                       peptide->getVarModsStr(), peptide->getPrimaryNlStr(), peptide->getIonsScore());
}

int OutputVantolierResult(const char* resultsFileName, const char* reportTop) {
    const std::string name = resultsFileName != nullptr ? resultsFileName : "";
    qv_vornixresfile file(name.c_str(), 0, kKeepAliveText);
    if (!file.isValid() || file.getSearchParams() == nullptr) {
        writeLine("content-type: text/plain");
        writeLine("");
        writeLine("error=FileNotFoundOrInvalid");
        std::fflush(stdout);
        return -1;
    }
    const qv_searchparams& params = *file.getSearchParams();
    const vantolierReportSize size = vantolierReportSizeOf(reportTop != nullptr ? reportTop : "", params.getREPORT());

    const std::string ns = XML_RESULTS_NAMESPACE;
    writeLine("<?xml version=\"1.0\" encoding=\"utf-8\" ?>");
    writeLine("");
    tag("<VantolierVornixSearch")
        .attr("majorVersion", 1)
        .attr("minorVersion", 0)
        .attr("xmlns:xsi", std::string(kXsiNamespace))
        .attr("xmlns", ns)
        .attr("xsi:schemaLocation", ns + " " + ns + kSchemaFile)
        .attr("File", name)
        .end(">");
    writeSearchParameters(params);
    writeUserDefinedParameters(file);
    if (file.isPMF())
        writePMF(file, params, size);
    else if (file.isMSMS() || file.isSQ())
        writeMIS(file, size);
    writeLine("</VantolierVornixSearch> ");
    std::fflush(stdout);
    return 0;
}

}  // namespace quelto_varnhal
