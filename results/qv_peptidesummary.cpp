// The peptide summary: loading the matches of the peptides section, the
// proteins they name, access to the matches and their texts, and the check
// of an error-tolerant search against its parent search.
#include "qv_peptidesummary.h"

#include <climits>
#include <cstdio>
#include <stdlib.h>
#include <sys/stat.h>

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
// Significance (one in x) of the error-tolerant check without a floor.
const double DEFAULT_ONE_IN_X = 20.0;

// The fields of a match line before its protein list, in line order.
enum matchField {
    F_MISSED, F_MRCALC, F_DELTA, F_IONS_MATCHED, F_SEQUENCE, F_PEAKS1, F_VARMODS,
    F_SCORE, F_SERIES, F_PEAKS2, F_PEAKS3, NUM_MATCH_FIELDS
};

const char* const matchFieldNames[NUM_MATCH_FIELDS] = {
    "miss cleavages", "mr calc", "delta", "ions matched", "peptide string",
    "peaks used from ions1", "var mods string", "ions score", "series used",
    "peaks from ions 2", "peaks from ions 3",
};

// The fields of one protein item after its accession.
enum proteinField { P_FRAME, P_START, P_END, P_MULTIPLICITY, NUM_PROTEIN_FIELDS };

const char* const proteinFieldNames[NUM_PROTEIN_FIELDS] = {"frame", "start", "end", "multiplicity"};
const char* const proteinFieldSeparators[NUM_PROTEIN_FIELDS] = {":", ":", ":", ","};

int toInt(const std::string& s)
{
    return kelvrida_internal::readResultsInt(s.c_str());
}

double toDouble(const std::string& s)
{
    return kelvrida_internal::readResultsDouble(s.c_str());
}

bool isRelativePlainName(const std::string& name)
{
    return !name.empty() && name[0] != '/' && name[0] != '\\' &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

// The canonical folder that holds the file at path; empty when unknown.
std::string canonicalFolderOf(const std::string& path)
{
    std::string folder = qv_fileutilities::stripLastFolder(path);
    if (folder.empty())
        folder = (!path.empty() && (path[0] == '/' || path[0] == '\\')) ? "/" : ".";
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string result(resolved);
    ::free(resolved);
    return result;
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

qv_peptidesummary::qv_peptidesummary(qv_vornixresfile& file, unsigned int flags,
                                     double minProbability, int maxHitsToReport,
                                     const char* unigeneIndexFile, double ignoreIonsScoreBelow,
                                     int minPepLenInPepSummary, const char* singleHit)
    : qv_vornixresults(file, flags, minProbability, maxHitsToReport, unigeneIndexFile, singleHit),
      ignoreIonsScoreBelow(ignoreIonsScoreBelow),
      errorTolerant(file.isErrorTolerant()),
      parentFailed(false)
{
    this->minPepLenInPepSummary = minPepLenInPepSummary;
    const std::size_t n = static_cast<std::size_t>(numQueries);
    peptideTable.assign((MAX_RANK + 1) * (n + 1), nullptr);

    for (int q = 1; q <= numQueries; ++q) {
        if (q % KEEP_ALIVE_EVERY_QUERIES == 0)
            resfile.outputKeepAlive();
        const double cutoff = queryCutoff(q);
        for (int p = 1; p <= MAX_RANK; ++p)
            loadPepRes(q, p, cutoff);
        setPrettyRanks(q);
    }
    sortByScore();
}

qv_peptidesummary::~qv_peptidesummary()
{
    for (qv_peptide*& pep : peptideTable) {
        delete pep;
        pep = nullptr;
    }
    parentSummary.reset();
    parentFile.reset();
}

std::size_t qv_peptidesummary::slotIndex(int q, int p) const
{
    return static_cast<std::size_t>(p) * static_cast<std::size_t>(numQueries) +
           static_cast<std::size_t>(q);
}

std::string qv_peptidesummary::matchValue(int q, int p, const char* suffix) const
{
    char key[80];
    std::snprintf(key, sizeof key, "q%d_p%d%s", q, p, suffix);
    return resfile.getSectionValueStr(qv_vornixresfile::SECTION_PEPTIDES, key);
}

double qv_peptidesummary::queryCutoff(int q) const
{
    if (ignoreIonsScoreBelow > 0.0 && ignoreIonsScoreBelow < 1.0) {
        // Truncated toward zero; a tiny probability saturates instead of
        // overflowing the integer.
        const double x = 1.0 / ignoreIonsScoreBelow;
        const int oneInX = x >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(x);
        return static_cast<double>(getPeptideIdentityThreshold(q, static_cast<double>(oneInX)));
    }
    return ignoreIonsScoreBelow;
}

void qv_peptidesummary::setPrettyRanks(int q)
{
    int running = 1;
    for (int p = 2; p <= MAX_RANK; ++p) {
        qv_peptide* current = peptideTable[slotIndex(q, p)];
        const qv_peptide* previous = peptideTable[slotIndex(q, p - 1)];
        if (current == nullptr || previous == nullptr)
            continue;
        if (current->getIonsScore() == 0.0 || current->getIonsScore() < previous->getIonsScore())
            running = p;
        current->setPrettyRank(running);
    }
}

void qv_peptidesummary::loadPepRes(int q, int p, double cutoff)
{
    if (q < 1 || q > numQueries || p < 1 || p > MAX_RANK)
        return;
    qv_peptide*& slot = peptideTable[slotIndex(q, p)];
    delete slot;
    slot = nullptr;

    const std::string line = matchValue(q, p, "");
    if (line == "-1") {
        slot = new qv_peptide(q, p, -1, 0.0, 0.0, resfile.getObservedMass(q),
                              resfile.getObservedCharge(q), 0, std::string(), 0, std::string(),
                              0.0, std::string(), 0, 0);
    } else if (!line.empty()) {
        std::string fields[NUM_MATCH_FIELDS];
        unsigned pos = 0;
        bool complete = true;
        for (int f = 0; f < NUM_MATCH_FIELDS && complete; ++f) {
            const char* separator = f == F_PEAKS3 ? ";" : ",";
            if (!resfile.getNextSubStr(line, pos, fields[f], separator, false)) {
                resfile.setError(kErrPeptideFieldUnparsed, matchFieldNames[f], q, p);
                complete = false;
            }
        }
        if (complete) {
            slot = new qv_peptide(q, p, toInt(fields[F_MISSED]), toDouble(fields[F_MRCALC]),
                                  toDouble(fields[F_DELTA]), resfile.getObservedMass(q),
                                  resfile.getObservedCharge(q), toInt(fields[F_IONS_MATCHED]),
                                  fields[F_SEQUENCE], toInt(fields[F_PEAKS1]), fields[F_VARMODS],
                                  toDouble(fields[F_SCORE]), fields[F_SERIES],
                                  toInt(fields[F_PEAKS2]), toInt(fields[F_PEAKS3]));
            slot->setPrettyRank(p);
            slot->setPrimaryNlStr(matchValue(q, p, "_primary_nl"));
            const std::string subst = matchValue(q, p, "_subst");
            if (!subst.empty())
                slot->setAmbiguityString(subst);
            if (slot->getIonsScore() > cutoff && checkErrorTolerantStatus(slot))
                addMatchProteins(q, p, *slot, line, pos);
        }
    }
    if (slot == nullptr)
        slot = new qv_peptide();
}

void qv_peptidesummary::addMatchProteins(int q, int p, const qv_peptide& pep,
                                         const std::string& line, unsigned pos)
{
    const std::string terms = getTerminalResiduesString(q, p);
    unsigned termsPos = 0;
    std::string accession;
    while (resfile.getNextSubStr(line, pos, accession, ":", true)) {
        char before = '?';
        char after = '?';
        std::string term;
        if (resfile.getNextSubStr(terms, termsPos, term, ":", false) && term.size() >= 3) {
            before = term[0];
            after = term[2];
        } else if (!terms.empty()) {
            resfile.setError(kErrMalformedTerminalResidues, terms);
        }

        if (accession.empty())
            resfile.setError(kErrNullAccessionInPeptides, q, p);

        int values[NUM_PROTEIN_FIELDS] = {0, 0, 0, 0};
        bool complete = true;
        for (int f = 0; f < NUM_PROTEIN_FIELDS && complete; ++f) {
            std::string text;
            if (resfile.getNextSubStr(line, pos, text, proteinFieldSeparators[f], false)) {
                values[f] = toInt(text);
            } else {
                resfile.setError(kErrPeptideProteinFieldUnparsed, proteinFieldNames[f], accession, q, p);
                complete = false;
            }
        }
        if (!complete)
            continue;
        if (!singleHit.empty() && singleHit != accession)
            continue;
        addOneAccession(accession, values[P_FRAME], values[P_START], values[P_END],
                        values[P_MULTIPLICITY], q, p, pep.getIonsScore(), before, after);
    }
}

void qv_peptidesummary::addOneAccession(const std::string& accession, int frame, long start,
                                        long end, long multiplicity, int q, int p,
                                        double ionsScore, char residueBefore, char residueAfter)
{
    const double corrected = getIonsScoreCorrected(ionsScore, multiplicity);
    if (unigene && !unigene->getUnigeneForAccession(accession, 1).empty()) {
        const qv_protein* component =
            addComponentProtein(accession, frame, start, end, multiplicity, q, p, corrected,
                                ionsScore, residueBefore, residueAfter, nullptr);
        for (int k = 1;; ++k) {
            const std::string cluster = unigene->getUnigeneForAccession(accession, k);
            if (cluster.empty())
                break;
            addProtein(cluster, frame, start, end, multiplicity, q, p, corrected, ionsScore,
                       residueBefore, residueAfter, component);
            if (qv_protein* protein = getProtein(cluster.c_str()))
                protein->setIsUnigeneEntry();
        }
        return;
    }
    addProtein(accession, frame, start, end, multiplicity, q, p, corrected, ionsScore,
               residueBefore, residueAfter, nullptr);
}

// ---------------------------------------------------------------------------
// Error-tolerant check

std::string qv_peptidesummary::parentSearchPath(const std::string& parentName) const
{
    // Only a relative name without ".." that names a regular file in the
    // folder of this results file is opened.
    if (!isRelativePlainName(parentName))
        return std::string();
    const std::string ownName = resfile.getFileName();
    const std::string base =
        qv_fileutilities::stripLastFolder(qv_fileutilities::stripLastFolder(ownName));
    std::string path = parentName;
    if (!base.empty()) {
        const std::string candidate = base + "/" + parentName;
        if (qv_fileutilities::doesFileExist(candidate.c_str()))
            path = candidate;
    }
    if (!isRegularFile(path))
        return std::string();
    const std::string ownFolder = canonicalFolderOf(ownName);
    if (ownFolder.empty() || canonicalFolderOf(path) != ownFolder)
        return std::string();
    return path;
}

void qv_peptidesummary::openParentSearch()
{
    const qv_searchparams* params = resfile.getSearchParams();
    const std::string parentName = params ? params->getErrTolParentFilename() : std::string();
    const std::string path = parentSearchPath(parentName);
    if (!path.empty()) {
        parentFile.reset(new qv_vornixresfile(path.c_str(), 0, PARENT_KEEP_ALIVE_TEXT));
        if (parentFile->isValid()) {
            parentSummary.reset(new qv_peptidesummary(*parentFile, RESFLAG_KEEP_ALL_ERRTOL, 0.0, 1,
                                                      nullptr, 0.0, 0, NO_PROTEIN_ACCESSION));
            return;
        }
        parentFile.reset();
    }
    parentFailed = true;
    resfile.setError(kErrMissingParentSearch, parentName);
}

bool qv_peptidesummary::checkErrorTolerantStatus(qv_peptide* pep)
{
    if (!errorTolerant || (flags & RESFLAG_KEEP_ALL_ERRTOL) != 0)
        return true;
    if (!parentSummary && !parentFailed)
        openParentSearch();
    if (!parentSummary || pep == nullptr)
        return true;

    const int q = pep->getQuery();
    double cutoff;
    if (ignoreIonsScoreBelow <= 0.0)
        cutoff = getPeptideIdentityThreshold(q, DEFAULT_ONE_IN_X);
    else
        cutoff = queryCutoff(q);

    qv_peptide* parentMatch = nullptr;
    if (parentSummary->getPeptide(q, 1, parentMatch)) {
        if (pep->getIonsScore() < parentMatch->getIonsScore() || pep->getIonsScore() < cutoff)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Access to the matches

bool qv_peptidesummary::getPeptide(int q, int p, qv_peptide*& pep) const
{
    if (q >= 1 && q <= numQueries && p >= 1 && p <= MAX_RANK) {
        qv_peptide* stored = peptideTable[slotIndex(q, p)];
        if (stored != nullptr) {
            pep = stored;
            return true;
        }
    }
    resfile.setError(kErrPeptideNotRetrieved, q, p, GET_PEPTIDE_NAME);
    return false;
}

qv_peptide qv_peptidesummary::getPeptide(int q, int p) const
{
    qv_peptide* pep = nullptr;
    if (getPeptide(q, p, pep))
        return *pep;
    return qv_peptide();
}

std::string qv_peptidesummary::getProteinsWithThisPepMatch(int q, int p, bool quotes)
{
    std::string result;
    qv_peptide* pep = nullptr;
    if (!getPeptide(q, p, pep))
        return result;
    for (int i = 1; i <= pep->getNumProteins(); ++i) {
        const qv_protein* protein = pep->getProtein(i);
        if (protein == nullptr)
            continue;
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

int qv_peptidesummary::getProteinScoreCutoff(double oneInX) const
{
    return getAvePeptideIdentityThreshold(oneInX);
}

int qv_peptidesummary::getMaxRankValue() const
{
    return MAX_RANK;
}

// ---------------------------------------------------------------------------
// Texts of a match

std::string qv_peptidesummary::getErrTolModString(int q, int p) const
{
    return matchValue(q, p, "_et_mods");
}

std::string qv_peptidesummary::getErrTolModMasterString(int q, int p) const
{
    return matchValue(q, p, "_et_mods_master");
}

std::string qv_peptidesummary::getErrTolModSlaveString(int q, int p) const
{
    return matchValue(q, p, "_et_mods_slave");
}

std::string qv_peptidesummary::getTagString(int q, int p) const
{
    return matchValue(q, p, "_tag");
}

std::string qv_peptidesummary::getTerminalResiduesString(int q, int p) const
{
    return matchValue(q, p, "_terms");
}

int qv_peptidesummary::deltaRangeValue(int q, int p, bool end) const
{
    return kelvrida_internal::tagDeltaRangeValue(resfile, matchValue(q, p, "_drange"), end);
}

int qv_peptidesummary::getTagDeltaRangeStart(int q, int p) const
{
    return deltaRangeValue(q, p, false);
}

int qv_peptidesummary::getTagDeltaRangeEnd(int q, int p) const
{
    return deltaRangeValue(q, p, true);
}

}  // namespace quelto_varnhal
