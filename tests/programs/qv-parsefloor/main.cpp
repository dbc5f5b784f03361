// One plain parsing pass over a results file: the floor that the results
// benchmark sets the results commands against.
//   qv-parsefloor <results file>
// Maps the file, splits it into lines with memchr, finds the key and value of
// every key=value line, and parses every match line into numbers: its
// comma-separated fields (peptides section "q<n>_p<m>", summary section of a
// protein report "h<n>_q<m>") and, after the ';', each protein item
// "ACCESSION":frame:start:end:multiplicity. Prints the counts and a checksum
// of what it read, so that no part of the work can be left out by the
// compiler, and exits 1 when the file cannot be mapped.
#include <charconv>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "qv_mmapfile.h"

using quelto_varnhal::qv_mmapfile;

namespace {

enum class Field : unsigned char { integer, real, text };

// The fields of a match line, in order.
constexpr Field kPeptideFields[] = {Field::integer, Field::real,    Field::real,   Field::integer,
                                    Field::text,    Field::integer, Field::text,   Field::real,
                                    Field::text,    Field::integer, Field::integer};
constexpr Field kHitFields[] = {Field::integer, Field::real, Field::real,    Field::integer, Field::integer,
                                Field::integer, Field::text, Field::integer, Field::text,    Field::real,
                                Field::integer, Field::text, Field::integer, Field::integer};

// Which lines of a section are match lines: the key's two letters
// ("q" digits "_p" digits) and the layout of its fields.
struct MatchShape {
    char first;
    char second;
    const Field* fields;
    std::size_t count;
    bool proteins;  // a ';' and protein items follow the fields
};

constexpr MatchShape kPeptideMatch{'q', 'p', kPeptideFields, sizeof kPeptideFields / sizeof kPeptideFields[0], true};
constexpr MatchShape kHitMatch{'h', 'q', kHitFields, sizeof kHitFields / sizeof kHitFields[0], false};

// Sections whose lines may be match lines, by name in either layout.
struct SectionShape {
    std::string_view name;
    const MatchShape* match;
};

constexpr SectionShape kSections[] = {
    {"peptides", &kPeptideMatch},
    {"summary", &kHitMatch},
};

struct Totals {
    std::size_t lines = 0;
    std::size_t keys = 0;
    std::size_t matches = 0;
    std::size_t matchBytes = 0;  // of the match lines, line ends included
    std::size_t fields = 0;
    std::size_t proteins = 0;
    std::size_t unreadable = 0;  // fields or items that held no number
    std::uint64_t checksum = 0;
    double reals = 0;
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

const MatchShape* matchShapeOf(std::string_view sectionName) {
    for (const SectionShape& s : kSections)
        if (equalFolded(sectionName, s.name)) return s.match;
    return nullptr;
}

// Digits from p on; answers the first character after them (p when none).
const char* skipDigits(const char* p, const char* end) {
    while (p < end && *p >= '0' && *p <= '9') ++p;
    return p;
}

// A key of the form <first> digits "_" <second> digits, in either case.
bool isMatchKey(std::string_view key, const MatchShape& shape) {
    const char* p = key.data();
    const char* end = p + key.size();
    if (p == end || lower(*p) != shape.first) return false;
    const char* q = skipDigits(p + 1, end);
    if (q == p + 1 || end - q < 3 || q[0] != '_' || lower(q[1]) != shape.second) return false;
    const char* r = skipDigits(q + 2, end);
    return r != q + 2 && r == end;
}

// The name of a section start line, or nothing: "[NAME]" in the INI
// layout, `Content-Type: ...; name="name"` in the MIME layout.
bool sectionNameOf(std::string_view line, bool ini, std::string_view& name) {
    if (ini) {
        if (line.empty() || line[0] != '[') return false;
        const std::size_t close = line.find(']');
        name = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        return true;
    }
    static constexpr std::string_view kContentType = "Content-Type:";
    static constexpr std::string_view kName = "name=\"";
    if (line.compare(0, kContentType.size(), kContentType) != 0) return false;
    const std::size_t at = line.find(kName);
    if (at == std::string_view::npos) {
        name = std::string_view();
        return true;
    }
    const std::size_t start = at + kName.size();
    const std::size_t close = line.find('"', start);
    name = line.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start);
    return true;
}

void addInteger(const char* p, const char* end, Totals& t) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    long long v = 0;
    if (std::from_chars(p, end, v).ec == std::errc())
        t.checksum += static_cast<std::uint64_t>(v) * 0x9E3779B97F4A7C15ULL + 1;
    else
        ++t.unreadable;
}

void addReal(const char* p, const char* end, Totals& t) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    double v = 0;
    if (std::from_chars(p, end, v).ec == std::errc())
        t.reals += v;
    else
        ++t.unreadable;
}

// The comma-separated fields of [p, end) read as the shape says.
void parseFields(const char* p, const char* end, const MatchShape& shape, Totals& t) {
    for (std::size_t i = 0; i < shape.count && p <= end; ++i) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
        const char* stop = comma ? comma : end;
        switch (shape.fields[i]) {
        case Field::integer: addInteger(p, stop, t); break;
        case Field::real: addReal(p, stop, t); break;
        case Field::text: t.checksum += static_cast<std::uint64_t>(stop - p); break;
        }
        ++t.fields;
        if (comma == nullptr) break;
        p = comma + 1;
    }
}

// The protein items "ACCESSION":frame:start:end:multiplicity, separated by
// commas; the accession is counted by its length.
void parseProteins(const char* p, const char* end, Totals& t) {
    while (p < end && *p == '"') {
        const char* close = static_cast<const char*>(std::memchr(p + 1, '"', static_cast<std::size_t>(end - p - 1)));
        if (close == nullptr) return;
        t.checksum += static_cast<std::uint64_t>(close - p - 1);
        ++t.proteins;
        p = close + 1;
        for (int i = 0; i < 4 && p < end && *p == ':'; ++i) {
            ++p;
            long long v = 0;
            const std::from_chars_result r = std::from_chars(p, end, v);
            if (r.ec != std::errc()) {
                ++t.unreadable;
                break;
            }
            t.checksum += static_cast<std::uint64_t>(v);
            p = r.ptr;
        }
        const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
        if (comma == nullptr) return;
        p = comma + 1;
    }
}

void parseMatch(const char* value, const char* end, const MatchShape& shape, Totals& t) {
    ++t.matches;
    if (end - value == 2 && value[0] == '-' && value[1] == '1') return;
    const char* semicolon =
        shape.proteins ? static_cast<const char*>(std::memchr(value, ';', static_cast<std::size_t>(end - value)))
                       : nullptr;
    parseFields(value, semicolon ? semicolon : end, shape, t);
    if (semicolon) parseProteins(semicolon + 1, end, t);
}

void parseAll(const char* data, std::size_t size, Totals& t) {
    static constexpr std::string_view kIniStart = "[ZI VorOzore]";
    const bool ini = std::string_view(data, size).compare(0, kIniStart.size(), kIniStart) == 0;
    const MatchShape* shape = nullptr;
    const char* p = data;
    const char* const fileEnd = data + size;
    while (p < fileEnd) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(fileEnd - p)));
        const char* next = nl ? nl + 1 : fileEnd;
        const char* end = nl ? nl : fileEnd;
        if (end > p && end[-1] == '\r') --end;
        ++t.lines;
        const std::string_view line(p, static_cast<std::size_t>(end - p));
        std::string_view name;
        if (sectionNameOf(line, ini, name)) {
            shape = matchShapeOf(name);
        } else if (const char* eq = static_cast<const char*>(std::memchr(p, '=', line.size()))) {
            ++t.keys;
            t.checksum += static_cast<std::uint64_t>(eq - p);
            if (shape && isMatchKey(std::string_view(p, static_cast<std::size_t>(eq - p)), *shape)) {
                parseMatch(eq + 1, end, *shape, t);
                t.matchBytes += static_cast<std::size_t>(next - p);
            }
        }
        p = next;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv-parsefloor <results file>\n");
        return 2;
    }
    Totals t;
    qv_mmapfile map;
    int error = 0;
    const bool mapped = map.memoryMapFile(argv[1], true, &error, 0, -1, 0, false) && map.getBase() != nullptr;
    const bool emptyFile = error == 48 && map.getFileLength() == 0;  // nothing to map: nothing to read
    if (!mapped && !emptyFile) {
        std::fprintf(stderr, "qv-parsefloor: cannot map %s (error %d)\n", argv[1], error);
        return 1;
    }
    if (mapped) parseAll(map.getBase(), static_cast<std::size_t>(map.getFileLength()), t);
    std::printf(
        "lines=%zu keys=%zu matches=%zu match_bytes=%zu fields=%zu proteins=%zu unreadable=%zu"
        " checksum=%016" PRIx64 " reals=%.6f\n",
        t.lines, t.keys, t.matches, t.matchBytes, t.fields, t.proteins, t.unreadable, t.checksum, t.reals);
    map.closeMemoryMapFile();
    return 0;
}
