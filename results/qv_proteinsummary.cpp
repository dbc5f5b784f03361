// The protein summary: the hits of the summary section with their matches,
// the mixtures of the mixture section, access to the matches and their
// texts.
#include "qv_proteinsummary.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>

#include "qv_error_codes.h"
#include "qv_protein.h"
#include "qv_proteinSortByScore.h"
#include "qv_vornixresfile.h"
#include "results_numbers.h"
#include "summary_fields.h"

namespace quelto_varnhal {

namespace {

// Both the single look-up in getPeptide and the batched one in recordMissingRankLookups pass this
// name, so their errors read alike.
const char* const GET_PEPTIDE_NAME = "qv_proteinsummary::getPeptide";
const char* const MIXTURE_ACCESSION_PREFIX = "Mixture ";
const int KEEP_ALIVE_EVERY_QUERIES = 600;
// The observed charge of a query whose file gives none.
const int NO_OBSERVED_CHARGE = -100;
// Tie-break of the hit list: mixtures first, then the lower hit number.
const int PROTEIN_SUMMARY_ORDER = 1;

// The fields of a match line "h<h>_q<q>", in line order.
enum matchField {
    // The values start at 0 and rise in the order of the comma-separated text, since the parse
    // loop uses them as indices into the fields and into matchFieldNames. A field added here needs
    // its name at the same place there.
    F_MISSED,
    F_MRCALC,
    F_DELTA,
    F_START,
    F_END,
    F_IONS_MATCHED,
    F_SEQUENCE,
    F_PEAKS1,
    F_VARMODS,
    F_SCORE,
    F_MULTIPLICITY,
    F_SERIES,
    F_PEAKS2,
    F_PEAKS3,
    NUM_MATCH_FIELDS
};

const char* const matchFieldNames[NUM_MATCH_FIELDS] = {
    "missed cle",
    "mrCalc",
    "delta",
    "start",
    "end",
    "ions matched",
    "peptide string",
    "peaks from ions 1",
    "var mods string",
    "ions score",
    "multiplicity",
    "series used",
    "peaks from ions 2",
    "peaks from ions 3",
};

int toInt(const std::string& s) { return kelvrida_internal::readResultsInt(s.c_str()); }

double toDouble(const std::string& s) { return kelvrida_internal::readResultsDouble(s.c_str()); }

// Builds the keys of hit and mixture entries: hit 3 with "_frame" gives "h3_frame", and an empty
// suffix gives "h3", the key of the hit line itself.
std::string hitKey(int h, const char* suffix) {
    char key[64];
    std::snprintf(key, sizeof key, "h%d%s", h, suffix);
    return key;
}

}  // namespace

// Loads everything in one pass: collect the keys held, parse the hits in ascending order, add the
// mixtures, then sort. The bold red flag is stripped and the protein summary flag set before the
// base class sees the flags.
qv_proteinsummary::qv_proteinsummary(qv_vornixresfile& file, unsigned int flags, double minProbability,
                                     int maxHitsToReport, const char* unigeneIndexFile, const char* singleHit)
    : qv_vornixresults(file, (flags & ~static_cast<unsigned int>(RESFLAG_NEED_BOLD_RED)) | RESFLAG_PROTEIN_SUMMARY,
                       minProbability, maxHitsToReport, unigeneIndexFile, singleHit),
      singleHitNumber(0),
      emptyPeptide(),
      numHits(file.getNumHits()) {
    // Leaves loadedHits empty, so a later getPeptide records its error and returns false.
    if (unsupportedVersion) return;

    proteinSummaryMode = true;
    // Must come before the first insert: the container is replaced by an empty one that carries
    // this ordering.
    hitsByScore = proteinsByScore(qv_proteinSortByScore(PROTEIN_SUMMARY_ORDER));
    pmfOnly = !resfile.anyMSMS() && !resfile.anySQ() && !resfile.anyTag();
    singleHitNumber = this->singleHit.empty() ? 0 : toInt(this->singleHit);

    // The work follows the lines the file holds, not the hit count it
    // claims: each run of hit numbers without a line is one folded error.
    std::vector<int> hits;
    readHeldNumbers(hits, matchLines);
    // The charges matter only once a hit is parsed, so without hits the scan is skipped. The list
    // comes out ascending, which the binary searches in recordMissingCharges and emptyMatch need.
    if (!hits.empty()) {
        for (int q = 1; q <= numQueries; ++q) {
            if (resfile.getSectionValueStr(qv_vornixresfile::SECTION_SUMMARY, ("qexp" + std::to_string(q)).c_str())
                    .empty())
                queriesWithoutCharge.push_back(q);
        }
    }
    // The lowest hit number not yet accounted for. With hits 1, 2 and 5 held and numHits 7, the
    // loop reports 3 to 4 and the call after it 6 to 7.
    int next = 1;
    for (int h : hits) {
        recordMissingHits(next, h - 1);
        parseProtein(h);
        next = h + 1;
    }
    recordMissingHits(next, numHits);
    // The match lines serve only the load, and clear alone would keep their memory. The cursor
    // nextMatchLine is not reset, so the hits cannot be loaded a second time from here.
    matchLines.clear();
    matchLines.shrink_to_fit();

    // Needs all hits parsed first, because the components of a mixture are looked up by accession
    // among the proteins already present.
    if ((this->flags & RESFLAG_NO_PMF_MIXTURES) == 0) addMixtureHits();
    sortByScore();
}

// The map owns its matches, both those made while loading and those emptyMatch adds later.
// Pointers handed out by getPeptide end with this object.
qv_proteinsummary::~qv_proteinsummary() {
    for (auto& held : matches) {
        delete held.second;
        held.second = nullptr;
    }
}

void qv_proteinsummary::readHeldNumbers(std::vector<int>& hits, std::vector<std::pair<int, int>>& lines) const {
    // "h<hit>" and "h<hit>_q<query>" as the look-ups of the summary write
    // them (keys compare without case).
    hits.clear();
    lines.clear();
    // Accepts "h12" as a hit and "h12_q3" as a match line. Keys with more text, such as
    // "h12_frame" or "h12_q3_terms", fall through, as do numbers above numHits or numQueries.
    resfile.forEachSectionKey(qv_vornixresfile::SECTION_SUMMARY, [&](const char* key, std::size_t length) {
        const char* p = key;
        const char* const end = key + length;
        int h = 0;
        if (p == end || (*p != 'h' && *p != 'H')) return;
        ++p;
        if (!kelvrida_internal::readPlainNumber(p, end, INT_MAX, h) || h > numHits) return;
        if (p == end) {
            hits.push_back(h);
            return;
        }
        int q = 0;
        if (end - p < 2 || p[0] != '_' || (p[1] != 'q' && p[1] != 'Q')) return;
        p += 2;
        if (kelvrida_internal::readPlainNumber(p, end, INT_MAX, q) && p == end && q <= numQueries)
            lines.emplace_back(h, q);
    });
    // The constructor finds gaps by walking the hits upwards, and loadPepRes moves one cursor
    // through the lines, so both must ascend; the pairs sort by hit, then by query.
    std::sort(hits.begin(), hits.end());
    std::sort(lines.begin(), lines.end());
}

void qv_proteinsummary::recordMissingHits(int from, int to) {
    if (from > to) return;
    // The count is formed in long long so that the subtraction and the added 1 cannot overflow an
    // int.
    resfile.setErrorRun(12, static_cast<long long>(to) - from + 1,
                        [&](long long i) { resfile.setError(kErrSummaryHitNotFound, from + static_cast<int>(i)); });
}

void qv_proteinsummary::recordMissingCharges(int from, int to) {
    // What looking up the observed charge of each query from `from` to `to`
    // records: one error for each query without one.
    if (from > to) return;
    // The two bounds cut out the listed queries within the range. With 2, 5, 6 and 9 listed, the
    // range 3 to 8 gives two errors, for qexp5 and qexp6.
    const auto lo = std::lower_bound(queriesWithoutCharge.begin(), queriesWithoutCharge.end(), from);
    const auto hi = std::upper_bound(lo, queriesWithoutCharge.end(), to);
    resfile.setErrorRun(5, hi - lo, [&](long long i) {
        resfile.setError(kErrMissingEntry, "getObservedCharge", "qexp" + std::to_string(lo[i]));
    });
}

void qv_proteinsummary::insertHitProtein(double score, const std::string& accession, int hitNumber) {
    if (singleHitNumber != 0 && singleHitNumber != hitNumber) return;
    // An accession already present keeps its first protein.
    const auto inserted = proteinsByAccession.insert(qv_protein(score, accession, false, hitNumber));
    // Only a newly inserted protein is indexed. The container hands out const elements, hence the
    // cast; the accession orders them and must not be changed through this pointer.
    if (inserted.second) indexAddedProtein(const_cast<qv_protein*>(&*inserted.first));
}

// Returns false only when the hit line is empty. A line whose accession or score cannot be read
// records an error and returns true, but the hit does not reach loadPepRes and so does not count
// as loaded.
bool qv_proteinsummary::parseProtein(int h) {
    const std::string line = resfile.getSectionValueStr(qv_vornixresfile::SECTION_SUMMARY, hitKey(h, "").c_str());
    if (line.empty()) {
        resfile.setError(kErrSummaryHitNotFound, h);
        return false;
    }
    unsigned pos = 0;
    std::string accession;
    if (!resfile.getNextSubStr(line, pos, accession, ",", false)) {
        resfile.setError(kErrSummaryFieldUnparsed, "accession", h);
        return true;
    }
    // An empty accession is reported but does not stop the hit: its score and matches are still
    // read.
    if (accession.empty()) resfile.setError(kErrNullAccessionInSummary, h);
    std::string scoreText;
    if (!resfile.getNextSubStr(line, pos, scoreText, ",", false)) {
        resfile.setError(kErrSummaryFieldUnparsed, "score", h);
        return true;
    }
    insertHitProtein(toDouble(scoreText), accession, h);

    const int frame = resfile.getSectionValueInt(qv_vornixresfile::SECTION_SUMMARY, hitKey(h, "_frame").c_str());
    loadPepRes(h, accession, frame);
    return true;
}

void qv_proteinsummary::loadPepRes(int h, std::string& accession, int frame) {
    // Every query of a loaded hit has a match; only those the file holds are
    // made now, in query order, with the errors the look-ups of the others
    // record.
    loadedHits.push_back(h);
    while (nextMatchLine < matchLines.size() && matchLines[nextMatchLine].first < h) ++nextMatchLine;
    const bool filtered = singleHitNumber != 0 && singleHitNumber != h;
    int previous = 0;
    std::size_t count = 0;
    for (; nextMatchLine < matchLines.size() && matchLines[nextMatchLine].first == h; ++nextMatchLine) {
        if (filtered) continue;
        const int q = matchLines[nextMatchLine].second;
        // The count starts again for each hit and covers match lines only: a hit with 1300 of them
        // signals at 600 and 1200.
        if (++count % KEEP_ALIVE_EVERY_QUERIES == 0) resfile.outputKeepAlive();
        // Covers the queries between two match lines. With lines for queries 3 and 7 out of 10,
        // the ranges are 1 to 2, 4 to 6 and, after the loop, 8 to 10.
        recordMissingCharges(previous + 1, q - 1);
        previous = q;

        const std::string line = hitValue(q, h, "");
        if (line.empty() || line == "-1") {
            // An empty match, made when asked for.
            recordMissingCharges(q, q);
            continue;
        }
        std::string fields[NUM_MATCH_FIELDS];
        fields[F_MISSED] = "-1";
        unsigned pos = 0;
        for (int f = 0; f < NUM_MATCH_FIELDS; ++f) {
            // A field that fails ends the parse, but the match is still built from what was read
            // before it. If the first field fails, it is put back to -1, which marks the query as
            // unmatched.
            if (!resfile.getNextSubStr(line, pos, fields[f], ",", false)) {
                resfile.setError(kErrSummaryQueryFieldUnparsed, matchFieldNames[f], h, q);
                if (f == F_MISSED) fields[F_MISSED] = "-1";
                break;
            }
            if (f == F_MISSED && toInt(fields[F_MISSED]) == -1) break;
        }

        qv_peptide* pep =
            new qv_peptide(q, h, toInt(fields[F_MISSED]), toDouble(fields[F_MRCALC]), toDouble(fields[F_DELTA]),
                           resfile.getObservedMass(q), resfile.getObservedCharge(q), toInt(fields[F_IONS_MATCHED]),
                           fields[F_SEQUENCE], toInt(fields[F_PEAKS1]), fields[F_VARMODS], toDouble(fields[F_SCORE]),
                           fields[F_SERIES], toInt(fields[F_PEAKS2]), toInt(fields[F_PEAKS3]));
        pep->setPrimaryNlStr(hitValue(q, h, "_primary_nl"));
        const std::string subst = hitValue(q, h, "_subst");
        if (!subst.empty()) pep->setAmbiguityString(subst);
        // A new key starts with a null pointer, for which delete does nothing; a match already
        // held under the same query and hit is freed before it is replaced.
        qv_peptide*& slot = matches[std::make_pair(q, h)];
        delete slot;
        slot = pep;

        // The match stays in the map for look-ups, but with -1 missed cleavages it adds no peptide
        // to the protein.
        if (pep->getMissedCleavages() == -1) continue;
        char before = '?';
        char after = '?';
        const std::string terms = getTerminalResiduesString(q, h);
        // The residues are the first and third characters, so "K,A" gives K before and A after. A
        // shorter text leaves both as question marks.
        if (terms.size() > 2) {
            before = terms[0];
            after = terms[2];
        }
        const double score = pep->getIonsScore();
        addProtein(accession, frame, toInt(fields[F_START]), toInt(fields[F_END]), toInt(fields[F_MULTIPLICITY]), q, h,
                   score, score, before, after, nullptr);
    }
    if (!filtered) recordMissingCharges(previous + 1, numQueries);

    // Sorting waits until the hit's matches are all added. The look-up can find nothing, as when
    // the single hit filter kept the protein out.
    if (qv_protein* protein = getProtein(accession.c_str())) protein->sortPeptides(*this);
}

void qv_proteinsummary::addMixtureHits() {
    const int numMixtures = resfile.getSectionValueInt(qv_vornixresfile::SECTION_MIXTURE, "num_hits");
    for (int m = 1; m <= numMixtures; ++m) {
        const double score =
            resfile.getSectionValueDouble(qv_vornixresfile::SECTION_MIXTURE, hitKey(m, "_score").c_str());
        const int numComponents =
            resfile.getSectionValueInt(qv_vornixresfile::SECTION_MIXTURE, hitKey(m, "_numprot").c_str());
        // Written as a negated comparison so that a NaN score is skipped as well.
        if (!(score > 0.0) || numComponents <= 0) continue;

        const std::string accession = MIXTURE_ACCESSION_PREFIX + std::to_string(m);
        // The mixture number goes through the same single hit filter as a hit number: with single
        // hit 3, only mixture 3 passes, and the others are skipped by the null test below.
        insertHitProtein(score, accession, m);
        qv_protein* mixture = getProtein(accession.c_str());
        if (mixture == nullptr) continue;

        for (int c = 1; c <= numComponents; ++c) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "_m%d", c);
            const std::string componentAccession =
                resfile.getSectionValueStr(qv_vornixresfile::SECTION_MIXTURE, hitKey(m, suffix).c_str());
            const qv_protein* component = getProtein(componentAccession.c_str());
            // A mixture naming itself must be passed over, as the loop below would add to the very
            // list it walks.
            if (component == nullptr || component == mixture) continue;
            for (int k = 1; k <= component->getNumPeptides(); ++k) {
                // Query and hit number are taken over from the component, so the mixture refers to
                // the matches already loaded and makes none of its own.
                addProtein(accession, component->getPeptideFrame(k), component->getPeptideStart(k),
                           component->getPeptideEnd(k), component->getPeptideMultiplicity(k),
                           component->getPeptideQuery(k), component->getPeptideP(k), component->getPeptideIonsScore(k),
                           component->getPeptideIonsScore(k), component->getPeptideResidueBefore(k),
                           component->getPeptideResidueAfter(k), component);
            }
        }
        mixture->setIsPMFMixture();
    }
}

// ---------------------------------------------------------------------------
// Access to the matches

std::string qv_proteinsummary::hitValue(int q, int h, const char* suffix) const {
    // The hit comes first in the key although the query comes first in the arguments: query 5, hit
    // 2 and "_terms" give "h2_q5_terms".
    char key[96];
    std::snprintf(key, sizeof key, "h%d_q%d%s", h, q, suffix);
    return resfile.getSectionValueStr(qv_vornixresfile::SECTION_SUMMARY, key);
}

bool qv_proteinsummary::isLoadedHit(int h) const { return std::binary_search(loadedHits.begin(), loadedHits.end(), h); }

qv_peptide* qv_proteinsummary::emptyMatch(int q, int h) const {
    // As a query without a match line of a loaded hit always was: no
    // cleavages (-1), the observed values of the query. Its charge is read
    // without recording the missing charge again.
    const bool charged = !std::binary_search(queriesWithoutCharge.begin(), queriesWithoutCharge.end(), q);
    qv_peptide* pep = new qv_peptide(q, h, -1, 0.0, 0.0, resfile.getObservedMass(q),
                                     charged ? resfile.getObservedCharge(q) : NO_OBSERVED_CHARGE, 0, std::string(), 0,
                                     std::string(), 0.0, std::string(), 0, 0);
    pep->setPrimaryNlStr(hitValue(q, h, "_primary_nl"));
    const std::string subst = hitValue(q, h, "_subst");
    if (!subst.empty()) pep->setAmbiguityString(subst);
    // The map takes ownership, so asking again returns the same object. The assignment frees
    // nothing, so this may run only when the key is absent, as getPeptide makes sure.
    matches[std::make_pair(q, h)] = pep;
    return pep;
}

bool qv_proteinsummary::getPeptide(int q, int h, qv_peptide*& pep) const {
    if (q >= 1 && q <= numQueries && h >= 1 && h <= numHits && isLoadedHit(h)) {
        if (singleHitNumber != 0 && singleHitNumber != h) {
            // All hits outside the single hit share this one member, which the map does not own.
            // Callers must neither delete nor change it.
            pep = const_cast<qv_peptide*>(&emptyPeptide);
            return true;
        }
        const auto held = matches.find(std::make_pair(q, h));
        pep = held != matches.end() ? held->second : emptyMatch(q, h);
        return true;
    }
    // Reached for numbers out of range and for hits that were not loaded; pep is left as the
    // caller set it.
    resfile.setError(kErrPeptideNotRetrieved, q, h, GET_PEPTIDE_NAME);
    return false;
}

void qv_proteinsummary::heldMatches(int q, std::vector<heldRank>& held) const {
    held.clear();
    // The map is ordered by query, then hit, so this walks one query's matches in ascending hit
    // order. Empty matches not yet asked for are absent.
    for (auto it = matches.lower_bound(std::make_pair(q, INT_MIN)); it != matches.end() && it->first.first == q; ++it)
        held.push_back(heldRank{it->first.second, it->second->getPrettyRank(), it->second->getBoldHitNumber()});
}

int qv_proteinsummary::firstMissingHitFrom(int h) const {
    // Loaded hits are ascending and distinct: within a run of consecutive
    // hit numbers the hit less its position stays the same.
    const auto first = std::lower_bound(loadedHits.begin(), loadedHits.end(), h);
    if (first == loadedHits.end() || *first != h) return h;
    // With hits 1, 2, 3 and 5 loaded and h 2, the offset is 1. Hit 3 at index 2 keeps it, hit 5 at
    // index 3 gives 2, so the run ends there and the result is 4.
    const long long offset = static_cast<long long>(h) - (first - loadedHits.begin());
    // The parameter must stay a reference into loadedHits, because its address gives the position.
    const auto gap = std::partition_point(first, loadedHits.end(), [&](const int& loaded) {
        return static_cast<long long>(loaded) - (&loaded - loadedHits.data()) == offset;
    });
    return h + static_cast<int>(gap - first);
}

void qv_proteinsummary::recordMissingRankLookups(int q, int from, int to) const {
    // The hits from `from` to `to` that were never loaded: the look-up of
    // each records error 6.
    if (from > to) return;
    const auto lo = std::lower_bound(loadedHits.begin(), loadedHits.end(), from);
    const auto hi = std::upper_bound(lo, loadedHits.end(), to);
    // With hits 1, 2, 3 and 5 loaded, the range 1 to 7 has 7 - 4 = 3 missing.
    const long long missing = static_cast<long long>(to) - from + 1 - (hi - lo);
    int firstTwo[2] = {0, 0};
    if (missing > 0) {
        firstTwo[0] = firstMissingHitFrom(from);
        if (missing > 1) firstTwo[1] = firstMissingHitFrom(firstTwo[0] + 1);
    }
    // Only the first two missing hits are worked out, here 4 and 6; an index beyond them names the
    // second again.
    resfile.setErrorRun(6, missing, [&](long long i) {
        resfile.setError(kErrPeptideNotRetrieved, q, firstTwo[i < 2 ? i : 1], GET_PEPTIDE_NAME);
    });
}

long long qv_proteinsummary::nextFoundRank(int q, int from) const {
    // A query outside the file is looked up rank by rank, as before.
    if (q < 1 || q > numQueries) return from;
    // Each loaded hit has a match for each query, if only an empty one, so the next loaded hit is
    // the next rank found. The largest long long means there is none.
    const auto next = std::lower_bound(loadedHits.begin(), loadedHits.end(), from);
    if (next == loadedHits.end() || *next > numHits) return std::numeric_limits<long long>::max();
    return *next;
}

qv_peptide qv_proteinsummary::getPeptide(int q, int h) const {
    qv_peptide* pep = nullptr;
    // Returns a copy, so changes to it do not reach the held match; a failed look-up gives a
    // default peptide after its error is recorded.
    if (getPeptide(q, h, pep)) return *pep;
    return qv_peptide();
}

std::string qv_proteinsummary::getProteinsWithThisPepMatch(int q, int h, bool quotes) {
    std::string result;
    qv_peptide* pep = nullptr;
    // The hit number only decides whether there is an answer at all; the list then covers all hits
    // that match the query.
    if (!getPeptide(q, h, pep)) return result;
    for (int i = 1;; ++i) {
        const qv_protein* hit = getHit(i);
        if (hit == nullptr) break;
        if (!hit->anyMatchToQuery(q)) continue;
        char number[24];
        std::snprintf(number, sizeof number, "%d:", i);
        result += number;
        // Entries look like 1:"ABC" with one trailing space, or 1:ABC with two.
        if (quotes)
            result += "\"" + hit->getAccession() + "\" ";
        else
            result += hit->getAccession() + "  ";
    }
    return result;
}

int qv_proteinsummary::getProteinScoreCutoff(double oneInX) const { return getProteinThreshold(oneInX); }

// In this summary the rank of a match is its hit number, so the highest rank is the hit count.
int qv_proteinsummary::getMaxRankValue() const { return numHits; }

// ---------------------------------------------------------------------------
// Texts of a match

std::string qv_proteinsummary::getErrTolModString(int q, int h) const { return hitValue(q, h, "_et_mods"); }

std::string qv_proteinsummary::getErrTolModMasterString(int q, int h) const {
    return hitValue(q, h, "_et_mods_master");
}

std::string qv_proteinsummary::getErrTolModSlaveString(int q, int h) const { return hitValue(q, h, "_et_mods_slave"); }

std::string qv_proteinsummary::getTagString(int q, int h) const { return hitValue(q, h, "_tag"); }

std::string qv_proteinsummary::getTerminalResiduesString(int q, int h) const { return hitValue(q, h, "_terms"); }

// Both ends of the range come from the same "_drange" text; the flag picks which one is returned.
int qv_proteinsummary::deltaRangeValue(int q, int h, bool end) const {
    return kelvrida_internal::tagDeltaRangeValue(resfile, hitValue(q, h, "_drange"), end);
}

int qv_proteinsummary::getTagDeltaRangeStart(int q, int h) const { return deltaRangeValue(q, h, false); }

int qv_proteinsummary::getTagDeltaRangeEnd(int q, int h) const { return deltaRangeValue(q, h, true); }

}  // namespace quelto_varnhal
