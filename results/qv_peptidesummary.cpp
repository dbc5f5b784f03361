// The peptide summary: loading the matches of the peptides section, the
// proteins they name, access to the matches and their texts, and the check
// of an error-tolerant search against its parent search.
#include "qv_peptidesummary.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <stdlib.h>
#include <utility>
#include <sys/stat.h>
#include <vector>

#include "heap_growth.h"
#include "posix_io.h"
#include "qv_error_codes.h"
#include "qv_fileutilities.h"
#include "qv_searchparams.h"
#include "qv_unigene.h"
#include "qv_vornixresfile.h"
#include "results_numbers.h"
#include "summary_fields.h"

namespace quelto_varnhal {

namespace {

const char* const GET_PEPTIDE_NAME = "qv_peptidesummary::getPeptide";
const char* const PARENT_KEEP_ALIVE_TEXT = "<!-- %d seconds -->\n";
// An accession that no protein has: the parent summary loads its matches
// and adds no protein.
const char* const NO_PROTEIN_ACCESSION = "you_wont_find_me";
const int KEEP_ALIVE_EVERY_QUERIES = 100;
// About what a line of the peptides section costs on the heap once loaded
// (its match, text, protein records and share of the proteins); a load tells
// the program's heap hooks how it goes a few times per MB of it.
const std::size_t HEAP_BYTES_PER_MATCH_KEY = 256;
const int ADVISE_HEAP_EVERY_QUERIES = 256;
// Significance (one in x) of the error-tolerant check without a floor.
const double DEFAULT_ONE_IN_X = 20.0;

// The fields of a match line before its protein list, in line order.
enum matchField {
    F_MISSED,
    F_MRCALC,
    F_DELTA,
    F_IONS_MATCHED,
    F_SEQUENCE,
    F_PEAKS1,
    F_VARMODS,
    F_SCORE,
    F_SERIES,
    F_PEAKS2,
    F_PEAKS3,
    NUM_MATCH_FIELDS
};
// The missed cleavages and the masses lead the line.
const int NUM_LEADING_FIELDS = F_DELTA + 1;

const char* const matchFieldNames[NUM_MATCH_FIELDS] = {
    "miss cleavages",  "mr calc",    "delta",       "ions matched",      "peptide string",    "peaks used from ions1",
    "var mods string", "ions score", "series used", "peaks from ions 2", "peaks from ions 3",
};

// The fields of one protein item after its accession.
enum proteinField { P_FRAME, P_START, P_END, P_MULTIPLICITY, NUM_PROTEIN_FIELDS };

const char* const proteinFieldNames[NUM_PROTEIN_FIELDS] = {"frame", "start", "end", "multiplicity"};
const char proteinFieldSeparators[NUM_PROTEIN_FIELDS] = {':', ':', ':', ','};

// The texts of a match in the peptides section: the match line and the
// lines of the keys with these endings.
enum matchText { T_MATCH, T_PRIMARY_NL, T_SUBST, T_TERMS, NUM_MATCH_TEXTS };
// (Views of the literals, so each ends with a NUL.)
constexpr std::string_view matchTextSuffixes[NUM_MATCH_TEXTS] = {"", "_PRIMARY_NL", "_SUBST", "_TERMS"};

// A field read as a number straight from its view, the way the results
// file reads a value text.
int toInt(std::string_view field) { return kelvrida_internal::readResultsInt(field); }

double toDouble(std::string_view field) { return kelvrida_internal::readResultsDouble(field); }

// The slots in the order the constructor loads them: by query, then rank.
std::size_t loadOrder(int q, int p) {
    return static_cast<std::size_t>(q) * (qv_peptidesummary::MAX_RANK + 1) + static_cast<std::size_t>(p);
}

// A decimal number at key[i..] as "%d" writes it, at most `limit`; i moves
// past it.
bool readKeyNumber(const char* key, std::size_t length, std::size_t& i, int limit, int& value) {
    const char* at = key + i;
    const bool read = kelvrida_internal::readPlainNumber(at, key + length, limit, value);
    i = static_cast<std::size_t>(at - key);
    return read;
}

// Whether text, as long as upper, equals upper with letters in any case.
bool equalsFolded(const char* text, std::string_view upper) {
    for (const char u : upper) {
        char c = *text++;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != u) return false;
    }
    return true;
}

// The query, rank and text of a peptides-section key: a key that the look-up
// of "q<q>_p<p><suffix>" would find (letters in any case), else false.
bool readMatchKey(const char* key, std::size_t length, int numQueries, int& q, int& p, int& text) {
    std::size_t i = 1;
    if (length < 5 || (key[0] != 'q' && key[0] != 'Q') || !readKeyNumber(key, length, i, numQueries, q)) return false;
    if (i + 1 >= length || key[i] != '_' || (key[i + 1] != 'p' && key[i + 1] != 'P')) return false;
    i += 2;
    if (!readKeyNumber(key, length, i, qv_peptidesummary::MAX_RANK, p)) return false;
    for (text = 0; text < NUM_MATCH_TEXTS; ++text)
        if (length - i == matchTextSuffixes[text].size() && equalsFolded(key + i, matchTextSuffixes[text])) return true;
    return false;
}

// The characters of a field looked at one by one before memchr takes over.
const std::ptrdiff_t SHORT_FIELD = 16;

// The next field of a text from pos, as qv_vornixresfile::nextSubStr gives
// it for a one-character separator, with the delimiter found by memchr.
inline bool splitLineField(std::string_view text, std::size_t& pos, std::string_view& field, char separator,
                           bool quoted) {
    if (pos == std::string_view::npos) {
        field = std::string_view();
        return false;
    }
    const char* const data = text.data();
    const char* const end = data + text.size();
    const char* from = data + std::min(pos, text.size());
    while (from < end && (*from == ' ' || *from == '\t')) ++from;
    if (quoted && from < end && *from == '"') ++from;
    // Unquoted, the field ends at the separator; quoted, at a '"' followed
    // by the separator.
    const char* found = nullptr;
    if (!quoted) {
        // Most fields are a few characters: those are looked at one by one.
        const char* const shortEnd = end - from > SHORT_FIELD ? from + SHORT_FIELD : end;
        const char* at = from;
        while (at < shortEnd && *at != separator) ++at;
        if (at < shortEnd)
            found = at;
        else if (at < end)
            found = static_cast<const char*>(std::memchr(at, separator, static_cast<std::size_t>(end - at)));
    } else {
        for (const char* at = from; at < end;) {
            const char* quote = static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
            if (quote == nullptr) break;
            if (quote + 1 < end && quote[1] == separator) {
                found = quote;
                break;
            }
            at = quote + 1;
        }
    }
    if (found == nullptr) {
        field = std::string_view(from, static_cast<std::size_t>(end - from));
        pos = std::string_view::npos;
    } else {
        field = std::string_view(from, static_cast<std::size_t>(found - from));
        pos = static_cast<std::size_t>(found - data) + (quoted ? 2 : 1);
    }
    return true;
}

// The fields that lead a match line, up to the delta; all of them lie
// before the sequence.
void readLeadingFields(std::string_view line, std::string_view (&fields)[NUM_LEADING_FIELDS]) {
    std::size_t pos = 0;
    for (std::string_view& field : fields) splitLineField(line, pos, field, ',', false);
}

// The length of a value that runs to the end of its line: up to its first
// '\r', '\n' or NUL, as strcspn(value, "\r\n") counts it (a NUL can stand
// within the last line the file's key index holds of a section). Two plain
// searches instead of strcspn's set.
std::size_t lineValueLength(const char* value) {
    const char* const end = strchrnul(value, '\n');
    const void* carriageReturn = std::memchr(value, '\r', static_cast<std::size_t>(end - value));
    return static_cast<std::size_t>((carriageReturn != nullptr ? static_cast<const char*>(carriageReturn) : end) -
                                    value);
}

bool isRelativePlainName(const std::string& name) {
    return !name.empty() && name[0] != '/' && name[0] != '\\' && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The canonical folder that holds the file at path; empty when unknown.
std::string canonicalFolderOf(const std::string& path) {
    std::string folder = qv_fileutilities::stripLastFolder(path);
    if (folder.empty()) folder = (!path.empty() && (path[0] == '/' || path[0] == '\\')) ? "/" : ".";
    std::string resolved;
    if (!kelvrida_internal::resolvePath(folder, resolved)) return std::string();
    return resolved;
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return kelvrida_internal::statPath(path.c_str(), st) && S_ISREG(st.st_mode);
}

}  // namespace

// The match texts of the peptides section in one walk over its keys, by
// query and rank; the constructor reads them in that order. A text takes one
// number: its place in load order in the high 32 bits and the offset of its
// value from the section's first value in the low ones, so that the numbers
// sort in load order. A file beyond those reaches takes an order and a
// pointer a text.
class qv_peptidesummary::matchIndex {
public:
    matchIndex(const qv_vornixresfile& file, int numQueries) {
        bool ordered = true;
        std::uint64_t lastOrder = 0;
        packed.reserve(file.countSectionKeys(qv_vornixresfile::SECTION_PEPTIDES));
        file.forEachSectionKey(qv_vornixresfile::SECTION_PEPTIDES, [&](const char* key, std::size_t length) {
            int q = 0, p = 0, text = 0;
            if (!readMatchKey(key, length, numQueries, q, p, text)) return;
            const std::uint64_t order = loadOrder(q, p) * NUM_MATCH_TEXTS + static_cast<std::uint64_t>(text);
            if (order < lastOrder) ordered = false;
            lastOrder = order;
            add(order, key + length + 1);
            if (text == T_MATCH) ++numMatchLines;
        });
        if (!ordered) {
            std::sort(packed.begin(), packed.end());
            std::sort(wide.begin(), wide.end(), [](const entry& a, const entry& b) { return a.order < b.order; });
        }
    }

    // The number of match lines (keys "q<q>_p<p>" without a suffix).
    std::size_t matchLines() const { return numMatchLines; }

    // The texts of the match of q at rank p; empty for those the file lacks.
    // The matches are asked for in load order.
    void textsOf(int q, int p, std::string_view (&texts)[NUM_MATCH_TEXTS]) {
        const std::uint64_t first = loadOrder(q, p) * NUM_MATCH_TEXTS;
        while (next < size() && orderAt(next) < first) ++next;
        for (std::string_view& text : texts) text = std::string_view();
        for (; next < size() && orderAt(next) < first + NUM_MATCH_TEXTS; ++next) {
            const char* value = valueAt(next);
            texts[orderAt(next) - first] = std::string_view(value, lineValueLength(value));
        }
        // The load reads the index once, front to back (the fetch-ahead's
        // cursor runs ahead of it): what lies behind it goes back as the
        // summary grows, so that the index adds little to the load's peak.
        if (!isWide && next - released >= RELEASE_EVERY) {
            kelvrida_internal::releaseHead(packed, next);
            released = next;
        }
    }

    // Before query q, the one asked for next, is loaded: the last stage of
    // its fetch-ahead, the second of the next query's and the first of the
    // one after that (see prefetchBatch), so that what each stage reads was
    // fetched while a query loaded.
    void fetchAhead(int q, const qv_peptidesummary& summary) {
        if (!hintsStarted) {
            hintsStarted = true;
            startHints(q, summary);
            startHints(q + 1, summary);
            summary.prefetchSlotEntries(hintsOf(q));
        }
        startHints(q + 2, summary);
        summary.prefetchSlotEntries(hintsOf(q + 1));
        summary.prefetchEntryEnds(hintsOf(q));
    }

private:
    static constexpr std::uint64_t LOW_BITS = 0xFFFFFFFFu;

    void add(std::uint64_t order, const char* value) {
        if (!isWide) {
            if (packed.empty()) base = value;
            // The keys come in the order of the file, so no value lies before
            // the first one.
            const std::uint64_t offset = static_cast<std::uint64_t>(value - base);
            if (order <= LOW_BITS && offset <= LOW_BITS) {
                packed.push_back(order << 32 | offset);
                return;
            }
            widen();
        }
        wide.push_back({order, value});
    }

    void widen() {
        wide.reserve(packed.capacity());
        for (const std::uint64_t text : packed) wide.push_back({text >> 32, base + (text & LOW_BITS)});
        kelvrida_internal::largeVector<std::uint64_t>().swap(packed);
        isWide = true;
    }

    std::size_t size() const { return isWide ? wide.size() : packed.size(); }
    std::uint64_t orderAt(std::size_t i) const { return isWide ? wide[i].order : packed[i] >> 32; }
    const char* valueAt(std::size_t i) const { return isWide ? wide[i].value : base + (packed[i] & LOW_BITS); }

    struct entry {
        std::uint64_t order;
        const char* value;
    };
    kelvrida_internal::largeVector<std::uint64_t> packed;
    const char* base = nullptr;
    kelvrida_internal::largeVector<entry> wide;
    bool isWide = false;
    std::size_t next = 0;
    std::size_t numMatchLines = 0;
    // Entries before `released` have been given back.
    static constexpr std::size_t RELEASE_EVERY = kelvrida_internal::LARGE_ARRAY_FROM / sizeof(std::uint64_t);
    std::size_t released = 0;

    // The first stage for query q: the accessions and sequences of its match
    // lines, found by a cursor of their own ahead of the load's.
    void startHints(int q, const qv_peptidesummary& summary) {
        std::string_view sequences[MAX_PREFETCHED_TEXTS];
        std::string_view accessions[MAX_PREFETCHED_TEXTS];
        std::size_t numSequences = 0;
        std::size_t numAccessions = 0;
        const std::uint64_t first = loadOrder(q, 1) * NUM_MATCH_TEXTS;
        const std::uint64_t end = loadOrder(q + 1, 0) * NUM_MATCH_TEXTS;
        while (hintNext < size() && orderAt(hintNext) < first) ++hintNext;
        for (std::size_t k = hintNext; k < size() && orderAt(k) < end; ++k) {
            if (orderAt(k) % NUM_MATCH_TEXTS != T_MATCH) continue;
            const char* value = valueAt(k);
            const std::string_view line(value, lineValueLength(value));
            std::size_t pos = 0;
            std::string_view field;
            for (int f = 0; f <= F_SEQUENCE && splitLineField(line, pos, field, ',', false); ++f)
                if (f == F_SEQUENCE && numSequences < MAX_PREFETCHED_TEXTS) sequences[numSequences++] = field;
            const std::size_t semicolon = line.find(';');
            if (semicolon == std::string_view::npos) continue;
            pos = semicolon + 1;
            while (numAccessions < MAX_PREFETCHED_TEXTS &&
                   splitLineField(line, pos, accessions[numAccessions], ':', true)) {
                ++numAccessions;
                bool complete = true;
                for (int f = 0; f < NUM_PROTEIN_FIELDS && complete; ++f)
                    complete = splitLineField(line, pos, field, proteinFieldSeparators[f], false);
                if (!complete) break;
            }
        }
        summary.prefetchSlots(hintsOf(q), accessions, numAccessions, sequences,
                              summary.groupsProteins ? numSequences : 0);
    }

    prefetchBatch& hintsOf(int q) { return hints[static_cast<unsigned>(q) % HINT_STAGES]; }

    static constexpr unsigned HINT_STAGES = 3;
    prefetchBatch hints[HINT_STAGES];
    std::size_t hintNext = 0;
    bool hintsStarted = false;
};

// Reads a text field by field as the results file's getNextSubStr does,
// without copying the fields.
class qv_peptidesummary::fieldCursor {
public:
    explicit fieldCursor(std::string_view text) : text_(text) {}

    bool next(std::string_view& field, char separator, bool quoted = false) {
        return splitLineField(text_, pos_, field, separator, quoted);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool qv_peptidesummary::nextLineField(std::string_view text, std::size_t& pos, std::string_view& field, char separator,
                                      bool quoted) {
    return splitLineField(text, pos, field, separator, quoted);
}

qv_peptidesummary::qv_peptidesummary(qv_vornixresfile& file, unsigned int flags, double minProbability,
                                     int maxHitsToReport, const char* unigeneIndexFile, double ignoreIonsScoreBelow,
                                     int minPepLenInPepSummary, const char* singleHit)
    : qv_vornixresults(file, flags, minProbability, maxHitsToReport, unigeneIndexFile, singleHit),
      ignoreIonsScoreBelow(ignoreIonsScoreBelow),
      nextSlotLoaded(0),
      prettyRanksSetThrough(0),
      errorTolerant(file.isErrorTolerant()),
      parentFailed(false),
      groupsProteins((flags & RESFLAG_GROUP_PROTEINS) != 0) {
    static_assert(sizeof(void*) != 8 || sizeof(compactMatch) == 32, "a match record takes 32 bytes");
    this->minPepLenInPepSummary = minPepLenInPepSummary;
    const std::size_t n = static_cast<std::size_t>(numQueries);
    slotMatch.assign((MAX_RANK + 1) * (n + 1), NO_MATCH);
    observed.assign(n + 1, observedQuery());

    // The heap the matches and proteins need follows the match lines.
    kelvrida_internal::heapGrowth growth(resfile.countSectionKeys(qv_vornixresfile::SECTION_PEPTIDES) *
                                         HEAP_BYTES_PER_MATCH_KEY);
    loading.reset(new matchIndex(resfile, numQueries));
    // The load reads the match lines through its own index, and the summary's
    // values query after query: neither section is looked up by key until
    // the summary is made, and the match lines are read through the summary.
    resfile.releaseKeyIndex(qv_vornixresfile::SECTION_PEPTIDES);
    resfile.releaseKeyLookups(qv_vornixresfile::SECTION_SUMMARY);
    compact.reserve(loading->matchLines());
    for (int q = 1; q <= numQueries; ++q) {
        if (q % ADVISE_HEAP_EVERY_QUERIES == 0) growth.adviseNewPages();
        if (q % KEEP_ALIVE_EVERY_QUERIES == 0) resfile.outputKeepAlive();
        const double cutoff = queryCutoff(q);
        loading->fetchAhead(q, *this);
        for (int p = 1; p <= MAX_RANK; ++p) {
            nextSlotLoaded = loadOrder(q, p);
            loadPepRes(q, p, cutoff);
        }
        nextSlotLoaded = loadOrder(q + 1, 0);
        setPrettyRanks(q);
    }
    loading.reset();
    nextSlotLoaded = std::numeric_limits<std::size_t>::max();
    growth.adviseNewPages();
    sortByScore();
}

qv_peptidesummary::~qv_peptidesummary() {
    parentSummary.reset();
    parentFile.reset();
}

// A query's ranks lie side by side: readers of one rank mostly go on to the
// query's others.
std::size_t qv_peptidesummary::slotIndex(int q, int p) const {
    return static_cast<std::size_t>(q) * (MAX_RANK + 1) + static_cast<std::size_t>(p);
}

std::string qv_peptidesummary::matchValue(int q, int p, const char* suffix) const {
    char key[80];
    std::snprintf(key, sizeof key, "q%d_p%d%s", q, p, suffix);
    return resfile.getSectionValueStr(qv_vornixresfile::SECTION_PEPTIDES, key);
}

double qv_peptidesummary::queryCutoff(int q) const {
    if (ignoreIonsScoreBelow > 0.0 && ignoreIonsScoreBelow < 1.0) {
        // Truncated toward zero; a tiny probability saturates instead of
        // overflowing the integer.
        const double x = 1.0 / ignoreIonsScoreBelow;
        const int oneInX = x >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(x);
        return static_cast<double>(getPeptideIdentityThreshold(q, static_cast<double>(oneInX)));
    }
    return ignoreIonsScoreBelow;
}

void qv_peptidesummary::setPrettyRanks(int q) {
    // A rank without a match holds an empty match scoring 0, made only when
    // asked for; one made already takes its pretty rank like a match.
    auto scoreAt = [&](int p) {
        const std::uint32_t index = matchAt(q, p);
        if (index != NO_MATCH)
            return madeObject(index) != nullptr ? madeObject(index)->getIonsScore() : compact[index].ionsScore;
        const qv_peptide* made = placeholderFound(slotIndex(q, p));
        return made != nullptr ? made->getIonsScore() : 0.0;
    };
    int running = 1;
    double previousScore = scoreAt(1);
    for (int p = 2; p <= MAX_RANK; ++p) {
        const double score = scoreAt(p);
        if (score == 0.0 || score < previousScore) running = p;
        previousScore = score;
        const std::uint32_t index = matchAt(q, p);
        if (index != NO_MATCH) {
            compactMatch& match = compact[index];
            match.prettyRank = static_cast<std::uint8_t>(running);
            if (qv_peptide* made = madeObject(index)) made->setPrettyRank(running);
        } else if (qv_peptide* made = placeholderFound(slotIndex(q, p))) {
            made->setPrettyRank(running);
        }
    }
    prettyRanksSetThrough = std::max(prettyRanksSetThrough, q);
}

qv_peptide* qv_peptidesummary::placeholderFound(std::size_t slot) const {
    if (emptyMatchSlots.empty()) return nullptr;
    const auto found = emptyMatchSlots.find(slot);
    return found != emptyMatchSlots.end() ? found->second : nullptr;
}

int qv_peptidesummary::emptyPrettyRank(int q, int p) const {
    // An empty rank after the first scores 0 and so ranks as itself.
    return q <= prettyRanksSetThrough && p >= 2 ? p : 0;
}

qv_peptide* qv_peptidesummary::placeholderAt(int q, int p) const {
    qv_peptide*& made = emptyMatchSlots[slotIndex(q, p)];
    if (made == nullptr) {
        made = &emptyMatches.emplace_back();
        made->setPrettyRank(emptyPrettyRank(q, p));
    }
    return made;
}

void qv_peptidesummary::loadPepRes(int q, int p, double cutoff) {
    if (q < 1 || q > numQueries || p < 1 || p > MAX_RANK) return;
    std::uint32_t& slot = slotMatch[slotIndex(q, p)];
    slot = NO_MATCH;

    std::string_view texts[NUM_MATCH_TEXTS];
    if (loading) {
        loading->textsOf(q, p, texts);
    } else {
        // Key look-ups fold letters, as the load's walk does; the texts are
        // kept, as the file's bytes are.
        for (int t = 0; t < NUM_MATCH_TEXTS; ++t) {
            lookedUpTexts.push_back(matchValue(q, p, matchTextSuffixes[t].data()));
            texts[t] = lookedUpTexts.back();
        }
    }

    compactMatch match{};
    match.sequenceNumber = -1;
    match.prettyRank = static_cast<std::uint8_t>(p);
    const std::string_view line = texts[T_MATCH];
    std::string_view fields[NUM_MATCH_FIELDS];
    fieldCursor cursor(line);
    bool stored = false;
    if (line == "-1") {
        match.kind = NO_MATCH_LINE;
        stored = true;
    } else if (!line.empty()) {
        bool complete = true;
        for (int f = 0; f < NUM_MATCH_FIELDS && complete; ++f) {
            if (!cursor.next(fields[f], f == F_PEAKS3 ? ';' : ',')) {
                resfile.setError(kErrPeptideFieldUnparsed, matchFieldNames[f], q, p);
                complete = false;
            }
        }
        if (complete) {
            stored = true;
            match.line = line.data();
            lastMasses = readMasses{static_cast<std::uint32_t>(compact.size()), toDouble(fields[F_MRCALC]),
                                    toDouble(fields[F_DELTA])};
            match.ionsScore = toDouble(fields[F_SCORE]);
            const std::size_t sequenceAt = static_cast<std::size_t>(fields[F_SEQUENCE].data() - line.data());
            const std::size_t sequenceEnd = sequenceAt + fields[F_SEQUENCE].size();
            const std::size_t modificationsAfter =
                static_cast<std::size_t>(fields[F_VARMODS].data() - line.data()) - sequenceEnd;
            const std::size_t placeLimit = std::numeric_limits<std::uint8_t>::max();
            const std::size_t lengthLimit = std::numeric_limits<std::uint16_t>::max();
            if (sequenceAt > placeLimit || modificationsAfter > placeLimit || fields[F_SEQUENCE].size() > lengthLimit ||
                fields[F_VARMODS].size() > lengthLimit) {
                match.kind = LONG_TEXTS;
            } else {
                match.sequenceAt = static_cast<std::uint8_t>(sequenceAt);
                match.sequenceLength = static_cast<std::uint16_t>(fields[F_SEQUENCE].size());
                match.modificationsAfter = static_cast<std::uint8_t>(modificationsAfter);
                match.modificationsLength = static_cast<std::uint16_t>(fields[F_VARMODS].size());
            }
            if (!texts[T_PRIMARY_NL].empty() || !texts[T_SUBST].empty() || (match.kind & LONG_TEXTS)) {
                match.kind |= TEXTS_ASIDE;
                asideText& aside = asideTexts[static_cast<std::uint32_t>(compact.size())];
                aside.primaryNl = texts[T_PRIMARY_NL];
                aside.substitution = texts[T_SUBST];
            }
        }
    } else if (!loading) {
        match.kind = EMPTY_MATCH;
        stored = true;
    }
    if (!stored) return;
    if (compact.size() >= NO_MATCH) throw std::length_error("qv_peptidesummary: too many matches");
    if (match.kind != EMPTY_MATCH) {
        // As a match object takes them, in this order; read once a query,
        // unless the charge is not a known one (a missing value records its
        // error for each match).
        observedQuery& query = observed[static_cast<std::size_t>(q)];
        if (observedReadFor != q || query.charge <= 0) {
            query.mass = resfile.getObservedMass(q);
            query.charge = resfile.getObservedCharge(q);
            observedReadFor = q;
        }
    }
    if (match.kind == EMPTY_MATCH) match.prettyRank = 0;
    slot = static_cast<std::uint32_t>(compact.size());
    compact.push_back(match);
    if (match.line == nullptr) return;
    const double score = match.ionsScore;
    if (score > cutoff && checkErrorTolerantStatus(q, score)) {
        if (groupsProteins) {
            const std::string_view* substitution = texts[T_SUBST].empty() ? nullptr : &texts[T_SUBST];
            keepMatchSequence(slot, fields[F_SEQUENCE], substitution);
        }
        addMatchProteins(q, p, score, cursor, texts[T_TERMS]);
    }
}

void qv_peptidesummary::addMatchProteins(int q, int p, double ionsScore, fieldCursor& line, std::string_view terms) {
    fieldCursor termsCursor(terms);
    std::string_view item;
    std::string accession;
    while (line.next(item, ':', true)) {
        accession.assign(item.data(), item.size());
        char before = '?';
        char after = '?';
        std::string_view term;
        if (termsCursor.next(term, ':') && term.size() >= 3) {
            before = term[0];
            after = term[2];
        } else if (!terms.empty()) {
            resfile.setError(kErrMalformedTerminalResidues, std::string(terms));
        }

        if (accession.empty()) resfile.setError(kErrNullAccessionInPeptides, q, p);

        int values[NUM_PROTEIN_FIELDS] = {0, 0, 0, 0};
        bool complete = true;
        for (int f = 0; f < NUM_PROTEIN_FIELDS && complete; ++f) {
            std::string_view text;
            if (line.next(text, proteinFieldSeparators[f])) {
                values[f] = toInt(text);
            } else {
                resfile.setError(kErrPeptideProteinFieldUnparsed, proteinFieldNames[f], accession, q, p);
                complete = false;
            }
        }
        if (!complete) continue;
        if (!singleHit.empty() && singleHit != accession) continue;
        addOneAccession(accession, values[P_FRAME], values[P_START], values[P_END], values[P_MULTIPLICITY], q, p,
                        ionsScore, before, after);
    }
}

void qv_peptidesummary::addOneAccession(const std::string& accession, int frame, long start, long end,
                                        long multiplicity, int q, int p, double ionsScore, char residueBefore,
                                        char residueAfter) {
    const double corrected = getIonsScoreCorrected(ionsScore, multiplicity);
    if (unigene && !unigene->getUnigeneForAccession(accession, 1).empty()) {
        const qv_protein* component = addComponentProtein(accession, frame, start, end, multiplicity, q, p, corrected,
                                                          ionsScore, residueBefore, residueAfter, nullptr);
        for (int k = 1;; ++k) {
            const std::string cluster = unigene->getUnigeneForAccession(accession, k);
            if (cluster.empty()) break;
            addProtein(cluster, frame, start, end, multiplicity, q, p, corrected, ionsScore, residueBefore,
                       residueAfter, component);
            if (qv_protein* protein = getProtein(cluster.c_str())) protein->setIsUnigeneEntry();
        }
        return;
    }
    addProtein(accession, frame, start, end, multiplicity, q, p, corrected, ionsScore, residueBefore, residueAfter,
               nullptr);
}

// ---------------------------------------------------------------------------
// Error-tolerant check

std::string qv_peptidesummary::parentSearchPath(const std::string& parentName) const {
    // Only a relative name without ".." that names a regular file in the
    // folder of this results file is opened.
    if (!isRelativePlainName(parentName)) return std::string();
    const std::string ownName = resfile.getFileName();
    const std::string base = qv_fileutilities::stripLastFolder(qv_fileutilities::stripLastFolder(ownName));
    std::string path = parentName;
    if (!base.empty()) {
        const std::string candidate = base + "/" + parentName;
        if (qv_fileutilities::doesFileExist(candidate.c_str())) path = candidate;
    }
    if (!isRegularFile(path)) return std::string();
    const std::string ownFolder = canonicalFolderOf(ownName);
    if (ownFolder.empty() || canonicalFolderOf(path) != ownFolder) return std::string();
    return path;
}

void qv_peptidesummary::openParentSearch() {
    const qv_searchparams* params = resfile.getSearchParams();
    const std::string parentName = params ? params->getErrTolParentFilename() : std::string();
    const std::string path = parentSearchPath(parentName);
    if (!path.empty()) {
        parentFile.reset(new qv_vornixresfile(path.c_str(), 0, PARENT_KEEP_ALIVE_TEXT));
        if (parentFile->isValid()) {
            parentSummary.reset(new qv_peptidesummary(*parentFile, RESFLAG_KEEP_ALL_ERRTOL, 0.0, 1, nullptr, 0.0, 0,
                                                      NO_PROTEIN_ACCESSION));
            return;
        }
        parentFile.reset();
    }
    parentFailed = true;
    resfile.setError(kErrMissingParentSearch, parentName);
}

bool qv_peptidesummary::checkErrorTolerantStatus(qv_peptide* pep) {
    if (pep == nullptr) {
        if (errorTolerant && (flags & RESFLAG_KEEP_ALL_ERRTOL) == 0 && !parentSummary && !parentFailed)
            openParentSearch();
        return true;
    }
    return checkErrorTolerantStatus(pep->getQuery(), pep->getIonsScore());
}

bool qv_peptidesummary::checkErrorTolerantStatus(int q, double ionsScore) {
    if (!errorTolerant || (flags & RESFLAG_KEEP_ALL_ERRTOL) != 0) return true;
    if (!parentSummary && !parentFailed) openParentSearch();
    if (!parentSummary) return true;

    double cutoff;
    if (ignoreIonsScoreBelow <= 0.0)
        cutoff = getPeptideIdentityThreshold(q, DEFAULT_ONE_IN_X);
    else
        cutoff = queryCutoff(q);

    matchFacts parentMatch;
    if (parentSummary->getPeptideFacts(q, 1, parentMatch)) {
        if (ionsScore < parentMatch.ionsScore || ionsScore < cutoff) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Access to the matches

bool qv_peptidesummary::getPeptide(int q, int p, qv_peptide*& pep) const {
    if (q >= 1 && q <= numQueries && p >= 1 && p <= MAX_RANK) {
        const std::uint32_t index = matchAt(q, p);
        qv_peptide* stored = nullptr;
        if (index != NO_MATCH)
            stored = objectOf(index, q, p);
        else if (loadOrder(q, p) < nextSlotLoaded)
            stored = placeholderAt(q, p);
        if (stored != nullptr) {
            pep = stored;
            return true;
        }
    }
    resfile.setError(kErrPeptideNotRetrieved, q, p, GET_PEPTIDE_NAME);
    return false;
}

bool qv_peptidesummary::getPeptideFacts(int q, int p, matchFacts& facts) const { return factsAt(q, p, facts, true); }

bool qv_peptidesummary::getPeptideFactsBesidesMasses(int q, int p, matchFacts& facts) const {
    return factsAt(q, p, facts, false);
}

bool qv_peptidesummary::factsAt(int q, int p, matchFacts& facts, bool withMasses) const {
    if (q >= 1 && q <= numQueries && p >= 1 && p <= MAX_RANK) {
        const std::uint32_t index = matchAt(q, p);
        if (index != NO_MATCH) {
            factsOf(index, q, p, facts, withMasses);
            return true;
        }
        if (loadOrder(q, p) < nextSlotLoaded) {
            // The empty match made for the slot, else the values it would
            // be made with.
            facts = matchFacts();
            if (const qv_peptide* made = placeholderFound(slotIndex(q, p)))
                facts.readFrom(*made);
            else
                facts.prettyRank = emptyPrettyRank(q, p);
            return true;
        }
    }
    resfile.setError(kErrPeptideNotRetrieved, q, p, GET_PEPTIDE_NAME);
    return false;
}

bool qv_peptidesummary::splitLine(const compactMatch& match, std::string_view (&fields)[NUM_MATCH_FIELDS]) const {
    // A value runs to the end of its line.
    fieldCursor cursor(std::string_view(match.line, lineValueLength(match.line)));
    for (int f = 0; f < NUM_MATCH_FIELDS; ++f)
        if (!cursor.next(fields[f], f == F_PEAKS3 ? ';' : ',')) return false;
    return true;
}

void qv_peptidesummary::massesOf(std::uint32_t index, double& mrCalc, double& delta) const {
    if (index != lastMasses.index) {
        const compactMatch& match = compact[index];
        lastMasses = readMasses{index, 0.0, 0.0};
        if (match.line != nullptr && !(match.kind & EMPTY_MATCH)) {
            // The masses lead the line, after the missed cleavages: before
            // the sequence, unless the texts lie beyond the record's places.
            const std::size_t length = (match.kind & LONG_TEXTS) ? lineValueLength(match.line) : match.sequenceAt;
            std::string_view leading[NUM_LEADING_FIELDS];
            readLeadingFields(std::string_view(match.line, length), leading);
            lastMasses.mrCalc = toDouble(leading[F_MRCALC]);
            lastMasses.delta = toDouble(leading[F_DELTA]);
        }
    }
    mrCalc = lastMasses.mrCalc;
    delta = lastMasses.delta;
}

void qv_peptidesummary::factsOf(std::uint32_t index, int q, int p, matchFacts& facts, bool withMasses) const {
    facts = matchFacts();
    if (const qv_peptide* made = madeObject(index)) {
        facts.readFrom(*made);
        return;
    }
    const compactMatch& match = compact[index];
    facts.prettyRank = match.prettyRank;
    facts.boldHitNumber = match.boldHitNumber;
    if (match.kind & EMPTY_MATCH) return;
    facts.query = q;
    facts.rank = p;
    if (withMasses) {
        massesOf(index, facts.mrCalc, facts.delta);
        facts.mrExp = facts.mrCalc + facts.delta;
    }
    facts.ionsScore = match.ionsScore;
    if (match.line == nullptr) return;
    if (match.kind & LONG_TEXTS) {
        std::string_view fields[NUM_MATCH_FIELDS];
        splitLine(match, fields);
        facts.sequence = fields[F_SEQUENCE];
        facts.modifications = fields[F_VARMODS];
        return;
    }
    facts.sequence = std::string_view(match.line + match.sequenceAt, match.sequenceLength);
    facts.modifications = std::string_view(facts.sequence.data() + facts.sequence.size() + match.modificationsAfter,
                                           match.modificationsLength);
}

template <typename Make>
qv_peptide* qv_peptidesummary::buildMatch(std::uint32_t index, int q, int p, Make make) const {
    const compactMatch& match = compact[index];
    if (match.kind & EMPTY_MATCH) return make();
    const observedQuery& query = observed[static_cast<std::size_t>(q)];
    if (match.line == nullptr)
        return make(q, p, -1, 0.0, 0.0, query.mass, query.charge, 0, std::string_view(), 0, std::string_view(), 0.0,
                    std::string_view(), 0, 0);
    std::string_view fields[NUM_MATCH_FIELDS];
    splitLine(match, fields);
    double mrCalc = 0.0;
    double delta = 0.0;
    massesOf(index, mrCalc, delta);
    asideText aside;
    if (match.kind & TEXTS_ASIDE) aside = asideTexts.at(index);
    const std::string_view* substitution = aside.substitution.empty() ? nullptr : &aside.substitution;
    return make(q, p, toInt(fields[F_MISSED]), mrCalc, delta, query.mass, query.charge, toInt(fields[F_IONS_MATCHED]),
                fields[F_SEQUENCE], toInt(fields[F_PEAKS1]), fields[F_VARMODS], match.ionsScore, fields[F_SERIES],
                toInt(fields[F_PEAKS2]), toInt(fields[F_PEAKS3]), aside.primaryNl, substitution);
}

void qv_peptidesummary::applyMarks(std::uint32_t index, qv_peptide& made) const {
    const compactMatch& match = compact[index];
    made.setPrettyRank(match.prettyRank);
    made.setBoldHitNumber(match.boldHitNumber);
    if (!deferredIntensities.empty()) {
        const auto intensity = deferredIntensities.find(index);
        if (intensity != deferredIntensities.end()) made.setObservedIntensity(intensity->second);
    }
    if (!(match.kind & HAS_HIT_PROTEINS)) return;
    const auto proteins = hitProteins.find(index);
    if (proteins != hitProteins.end())
        for (const qv_protein* protein : proteins->second) made.addProtein(protein);
}

qv_peptide* qv_peptidesummary::madeObject(std::uint32_t index) const {
    if (!(compact[index].kind & HAS_OBJECT)) return nullptr;
    return matchObjects.at(index);
}

qv_peptide* qv_peptidesummary::objectOf(std::uint32_t index, int q, int p) const {
    if (qv_peptide* made = madeObject(index)) return made;
    qv_peptide* made = buildMatch(index, q, p, [this](auto&&... values) -> qv_peptide* {
        if constexpr (sizeof...(values) == 17)
            return &matches.emplace_back(std::forward<decltype(values)>(values)..., matchTexts);
        else
            return &matches.emplace_back(std::forward<decltype(values)>(values)...);
    });
    applyMarks(index, *made);
    // From now on the object holds the marks.
    hitProteins.erase(index);
    deferredIntensities.erase(index);
    matchObjects.emplace(index, made);
    compact[index].kind = static_cast<std::uint8_t>((compact[index].kind & ~HAS_HIT_PROTEINS) | HAS_OBJECT);
    return made;
}

void qv_peptidesummary::copyInto(std::uint32_t index, int q, int p, qv_peptide& copy) const {
    if (const qv_peptide* made = madeObject(index)) {
        copy = *made;
        return;
    }
    std::optional<qv_peptide> built;
    buildMatch(index, q, p,
               [&built](auto&&... values) { return &built.emplace(std::forward<decltype(values)>(values)...); });
    applyMarks(index, *built);
    copy = *built;
}

qv_peptide* qv_peptidesummary::findHeldPeptide(int q, int p) const {
    if (q < 1 || q > numQueries || p < 1 || p > MAX_RANK) return nullptr;
    const std::uint32_t index = matchAt(q, p);
    if (index != NO_MATCH) return objectOf(index, q, p);
    return placeholderFound(slotIndex(q, p));
}

bool qv_peptidesummary::copyHeldPeptide(int q, int p, qv_peptide& copy) const {
    if (q < 1 || q > numQueries || p < 1 || p > MAX_RANK) return false;
    const std::uint32_t index = matchAt(q, p);
    if (index != NO_MATCH) {
        copyInto(index, q, p, copy);
        return true;
    }
    if (const qv_peptide* made = placeholderFound(slotIndex(q, p))) {
        copy = *made;
        return true;
    }
    return false;
}

qv_peptidesummary::printedRead qv_peptidesummary::readPrintedMatch(int q, int p, printedMatch& printed) const {
    printed = printedMatch();
    if (q < 1 || q > numQueries || p < 1 || p > MAX_RANK) return NOTHING_HELD;
    const std::uint32_t index = matchAt(q, p);
    if (index == NO_MATCH) return placeholderFound(slotIndex(q, p)) != nullptr ? NEEDS_COPY : NOTHING_HELD;
    const compactMatch& match = compact[index];
    if (match.line != nullptr) printed.line = std::string_view(match.line, lineValueLength(match.line));
    if (match.kind & (HAS_OBJECT | LONG_TEXTS)) return NEEDS_COPY;
    // An empty match or a line "-1": no cleavages, as the object has.
    if ((match.kind & EMPTY_MATCH) || match.line == nullptr) return PRINTED;
    const asideText* aside = nullptr;
    if (match.kind & TEXTS_ASIDE) {
        aside = &asideTexts.at(index);
        if (!aside->substitution.empty()) return NEEDS_COPY;
        printed.primaryNl = aside->primaryNl;
    }
    std::string_view leading[NUM_LEADING_FIELDS];
    readLeadingFields(std::string_view(match.line, match.sequenceAt), leading);
    printed.missedCleavages = toInt(leading[F_MISSED]);
    printed.mrCalc = toDouble(leading[F_MRCALC]);
    printed.mrExp = printed.mrCalc + toDouble(leading[F_DELTA]);
    printed.ionsScore = match.ionsScore;
    printed.sequence = std::string_view(match.line + match.sequenceAt, match.sequenceLength);
    printed.modifications = std::string_view(
        printed.sequence.data() + printed.sequence.size() + match.modificationsAfter, match.modificationsLength);
    if (match.kind & HAS_HIT_PROTEINS) {
        const auto proteins = hitProteins.find(index);
        if (proteins != hitProteins.end() && !proteins->second.empty()) printed.firstProtein = proteins->second.front();
    }
    return PRINTED;
}

bool qv_peptidesummary::deferMatchIntensity(int q, int p, const double* intensity) {
    if (q < 1 || q > numQueries || p < 1 || p > MAX_RANK) return false;
    const std::uint32_t index = matchAt(q, p);
    if (index == NO_MATCH || madeObject(index) != nullptr) return false;
    if (intensity != nullptr) deferredIntensities[index] = *intensity;
    return true;
}

void qv_peptidesummary::setMatchBoldHitNumber(int q, int p, int hitNumber) {
    if (q >= 1 && q <= numQueries && p >= 1 && p <= MAX_RANK) {
        const std::uint32_t index = matchAt(q, p);
        if (index != NO_MATCH && madeObject(index) == nullptr) {
            compact[index].boldHitNumber = hitNumber;
            return;
        }
    }
    qv_vornixresults::setMatchBoldHitNumber(q, p, hitNumber);
}

void qv_peptidesummary::addMatchHitProtein(int q, int p, const qv_protein* protein) {
    if (q >= 1 && q <= numQueries && p >= 1 && p <= MAX_RANK) {
        const std::uint32_t index = matchAt(q, p);
        if (index != NO_MATCH && madeObject(index) == nullptr) {
            hitProteins[index].push_back(protein);
            compact[index].kind |= HAS_HIT_PROTEINS;
            return;
        }
    }
    qv_vornixresults::addMatchHitProtein(q, p, protein);
}

void qv_peptidesummary::keepMatchSequence(std::uint32_t index, std::string_view sequence,
                                          const std::string_view* substitution) {
    // Without a substitution text the sequence is its own substituted form,
    // so only a match with one pays for building its form.
    std::size_t length = sequence.size();
    if (substitution != nullptr) {
        const qv_peptide withTexts(0, 0, 0, 0.0, 0.0, 0.0, 0, 0, sequence, 0, std::string_view(), 0.0,
                                   std::string_view(), 0, 0, std::string_view(), substitution);
        length = withTexts.getPeptideStr(true).size();
    }
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;  // left to the match itself
    compactMatch& match = compact[index];
    // The record's own length holds it unless the match has texts aside.
    if (match.kind & TEXTS_ASIDE) asideTexts.at(index).substitutedLength = static_cast<int>(length);
    // The sequence lies in the file's bytes (or a kept look-up) while the
    // summary lives.
    match.sequenceNumber = sequenceNumberOfLastingText(sequence);
}

bool qv_peptidesummary::heldMatchSequence(int q, int p, int& sequence, long& length) const {
    if (q < 1 || q > numQueries || p < 1 || p > MAX_RANK || !groupsProteins) return false;
    const std::uint32_t index = matchAt(q, p);
    if (index == NO_MATCH || compact[index].sequenceNumber < 0) return false;
    sequence = compact[index].sequenceNumber;
    length =
        (compact[index].kind & TEXTS_ASIDE) ? asideTexts.at(index).substitutedLength : compact[index].sequenceLength;
    return true;
}

void qv_peptidesummary::heldMatches(int q, std::vector<heldRank>& held) const {
    held.clear();
    if (q < 1 || q > numQueries) return;
    for (int p = 1; p <= MAX_RANK; ++p) {
        const std::uint32_t index = matchAt(q, p);
        if (index != NO_MATCH) {
            const compactMatch& match = compact[index];
            if (const qv_peptide* made = madeObject(index))
                held.push_back(heldRank{p, made->getPrettyRank(), made->getBoldHitNumber()});
            else
                held.push_back(heldRank{p, match.prettyRank, match.boldHitNumber});
        } else if (const qv_peptide* made = placeholderFound(slotIndex(q, p))) {
            held.push_back(heldRank{p, made->getPrettyRank(), made->getBoldHitNumber()});
        }
    }
}

void qv_peptidesummary::recordMissingRankLookups(int q, int from, int to) const {
    // Only a look-up that fails records anything; one that succeeds would
    // make an empty match, which the next look-up makes just the same.
    for (int p = from; p <= to; ++p) {
        const bool inTable = q >= 1 && q <= numQueries && p >= 1 && p <= MAX_RANK;
        if (!inTable || loadOrder(q, p) >= nextSlotLoaded) {
            qv_peptide* unused = nullptr;
            getPeptide(q, p, unused);
        }
    }
}

qv_peptide qv_peptidesummary::getPeptide(int q, int p) const {
    matchFacts facts;
    if (!getPeptideFacts(q, p, facts)) return qv_peptide();
    qv_peptide copy;
    const std::uint32_t index = matchAt(q, p);
    if (index != NO_MATCH)
        copyInto(index, q, p, copy);
    else if (facts.object != nullptr)
        copy = *facts.object;
    else
        copy.setPrettyRank(facts.prettyRank);
    return copy;
}

std::string qv_peptidesummary::getProteinsWithThisPepMatch(int q, int p, bool quotes) {
    std::string result;
    qv_peptide* pep = nullptr;
    if (!getPeptide(q, p, pep)) return result;
    for (int i = 1; i <= pep->getNumProteins(); ++i) {
        const qv_protein* protein = pep->getProtein(i);
        if (protein == nullptr) continue;
        char number[24];
        std::snprintf(number, sizeof number, "%d:", protein->getHitNumber());
        result += number;
        if (quotes)
            result += "\"" + protein->getAccession() + "\" ";
        else
            result += protein->getAccession() + "  ";
    }
    return result;
}

int qv_peptidesummary::getProteinScoreCutoff(double oneInX) const { return getAvePeptideIdentityThreshold(oneInX); }

int qv_peptidesummary::getMaxRankValue() const { return MAX_RANK; }

// ---------------------------------------------------------------------------
// Texts of a match

std::string qv_peptidesummary::getErrTolModString(int q, int p) const { return matchValue(q, p, "_et_mods"); }

std::string qv_peptidesummary::getErrTolModMasterString(int q, int p) const {
    return matchValue(q, p, "_et_mods_master");
}

std::string qv_peptidesummary::getErrTolModSlaveString(int q, int p) const {
    return matchValue(q, p, "_et_mods_slave");
}

std::string qv_peptidesummary::getTagString(int q, int p) const { return matchValue(q, p, "_tag"); }

std::string qv_peptidesummary::getTerminalResiduesString(int q, int p) const { return matchValue(q, p, "_terms"); }

int qv_peptidesummary::deltaRangeValue(int q, int p, bool end) const {
    return kelvrida_internal::tagDeltaRangeValue(resfile, matchValue(q, p, "_drange"), end);
}

int qv_peptidesummary::getTagDeltaRangeStart(int q, int p) const { return deltaRangeValue(q, p, false); }

int qv_peptidesummary::getTagDeltaRangeEnd(int q, int p) const { return deltaRangeValue(q, p, true); }

}  // namespace quelto_varnhal
