// The protein summary: the hits of the summary section with their matches,
// the mixtures of the mixture section, access to the matches and their
// texts.
#include "qv_proteinsummary.h"

#include <cstdio>

#include "qv_protein.h"
#include "qv_proteinSortByScore.h"
#include "qv_vornixresfile.h"
#include "results_numbers.h"
#include "summary_fields.h"

namespace quelto_varnhal {

namespace {

const char* const GET_PEPTIDE_NAME = "qv_proteinsummary::getPeptide";
const char* const MIXTURE_ACCESSION_PREFIX = "Mixture ";
const int KEEP_ALIVE_EVERY_QUERIES = 600;
// Tie-break of the hit list: mixtures first, then the lower hit number.
const int PROTEIN_SUMMARY_ORDER = 1;

// The fields of a match line "h<h>_q<q>", in line order.
enum matchField {
    F_MISSED, F_MRCALC, F_DELTA, F_START, F_END, F_IONS_MATCHED, F_SEQUENCE, F_PEAKS1,
    F_VARMODS, F_SCORE, F_MULTIPLICITY, F_SERIES, F_PEAKS2, F_PEAKS3, NUM_MATCH_FIELDS
};

const char* const matchFieldNames[NUM_MATCH_FIELDS] = {
    "missed cle", "mrCalc", "delta", "start", "end", "ions matched", "peptide string",
    "peaks from ions 1", "var mods string", "ions score", "multiplicity", "series used",
    "peaks from ions 2", "peaks from ions 3",
};

int toInt(const std::string& s)
{
    return kelvrida_internal::readResultsInt(s.c_str());
}

double toDouble(const std::string& s)
{
    return kelvrida_internal::readResultsDouble(s.c_str());
}

std::string hitKey(int h, const char* suffix)
{
    char key[64];
    std::snprintf(key, sizeof key, "h%d%s", h, suffix);
    return key;
}

}  // namespace

qv_proteinsummary::qv_proteinsummary(qv_vornixresfile& file, unsigned int flags,
                                     double minProbability, int maxHitsToReport,
                                     const char* unigeneIndexFile, const char* singleHit)
    : qv_vornixresults(file, (flags & ~static_cast<unsigned int>(RESFLAG_NEED_BOLD_RED)) | RESFLAG_PROTEIN_SUMMARY,
                       minProbability, maxHitsToReport, unigeneIndexFile, singleHit),
      singleHitNumber(0),
      emptyPeptide(),
      numHits(file.getNumHits())
{
    if (unsupportedVersion)
        return;

    proteinSummaryMode = true;
    hitsByScore = proteinsByScore(qv_proteinSortByScore(PROTEIN_SUMMARY_ORDER));
    pmfOnly = !resfile.anyMSMS() && !resfile.anySQ() && !resfile.anyTag();
    singleHitNumber = this->singleHit.empty() ? 0 : toInt(this->singleHit);

    for (int h = 1; h <= numHits; ++h)
        parseProtein(h);
    if ((this->flags & RESFLAG_NO_PMF_MIXTURES) == 0)
        addMixtureHits();
    sortByScore();
}

qv_proteinsummary::~qv_proteinsummary()
{
    for (auto& row : matchRows) {
        for (qv_peptide*& pep : row.second) {
            if (pep != &emptyPeptide)
                delete pep;
            pep = nullptr;
        }
    }
}

void qv_proteinsummary::insertHitProtein(double score, const std::string& accession, int hitNumber)
{
    if (singleHitNumber != 0 && singleHitNumber != hitNumber)
        return;
    // An accession already present keeps its first protein.
    proteinsByAccession.insert(qv_protein(score, accession, false, hitNumber));
}

bool qv_proteinsummary::parseProtein(int h)
{
    const std::string line = resfile.getSectionValueStr(qv_vornixresfile::SECTION_SUMMARY, hitKey(h, "").c_str());
    if (line.empty()) {
        resfile.setError(12, h);
        return false;
    }
    unsigned pos = 0;
    std::string accession;
    if (!resfile.getNextSubStr(line, pos, accession, ",", false)) {
        resfile.setError(9, "accession", h);
        return true;
    }
    if (accession.empty())
        resfile.setError(18, h);
    std::string scoreText;
    if (!resfile.getNextSubStr(line, pos, scoreText, ",", false)) {
        resfile.setError(9, "score", h);
        return true;
    }
    insertHitProtein(toDouble(scoreText), accession, h);

    const int frame = resfile.getSectionValueInt(qv_vornixresfile::SECTION_SUMMARY, hitKey(h, "_frame").c_str());
    loadPepRes(h, accession, frame);
    return true;
}

void qv_proteinsummary::loadPepRes(int h, std::string& accession, int frame)
{
    matchRow& row = matchRows[h];
    row.assign(static_cast<std::size_t>(numQueries) + 1, nullptr);

    for (int q = 1; q <= numQueries; ++q) {
        if (q % KEEP_ALIVE_EVERY_QUERIES == 0)
            resfile.outputKeepAlive();
        if (singleHitNumber != 0 && singleHitNumber != h) {
            row[q] = &emptyPeptide;
            continue;
        }

        std::string fields[NUM_MATCH_FIELDS];
        fields[F_MISSED] = "-1";
        const std::string line = hitValue(q, h, "");
        if (!line.empty() && line != "-1") {
            unsigned pos = 0;
            for (int f = 0; f < NUM_MATCH_FIELDS; ++f) {
                if (!resfile.getNextSubStr(line, pos, fields[f], ",", false)) {
                    resfile.setError(10, matchFieldNames[f], h, q);
                    if (f == F_MISSED)
                        fields[F_MISSED] = "-1";
                    break;
                }
                if (f == F_MISSED && toInt(fields[F_MISSED]) == -1)
                    break;
            }
        }

        qv_peptide* pep = new qv_peptide(
            q, h, toInt(fields[F_MISSED]), toDouble(fields[F_MRCALC]), toDouble(fields[F_DELTA]),
            resfile.getObservedMass(q), resfile.getObservedCharge(q), toInt(fields[F_IONS_MATCHED]),
            fields[F_SEQUENCE], toInt(fields[F_PEAKS1]), fields[F_VARMODS], toDouble(fields[F_SCORE]),
            fields[F_SERIES], toInt(fields[F_PEAKS2]), toInt(fields[F_PEAKS3]));
        pep->setPrimaryNlStr(hitValue(q, h, "_primary_nl"));
        const std::string subst = hitValue(q, h, "_subst");
        if (!subst.empty())
            pep->setAmbiguityString(subst);
        row[q] = pep;

        if (pep->getMissedCleavages() == -1)
            continue;
        char before = '?';
        char after = '?';
        const std::string terms = getTerminalResiduesString(q, h);
        if (terms.size() > 2) {
            before = terms[0];
            after = terms[2];
        }
        const double score = pep->getIonsScore();
        addProtein(accession, frame, toInt(fields[F_START]), toInt(fields[F_END]),
                   toInt(fields[F_MULTIPLICITY]), q, h, score, score, before, after, nullptr);
    }

    if (qv_protein* protein = getProtein(accession.c_str()))
        protein->sortPeptides(*this);
}

void qv_proteinsummary::addMixtureHits()
{
    const int numMixtures = resfile.getSectionValueInt(qv_vornixresfile::SECTION_MIXTURE, "num_hits");
    for (int m = 1; m <= numMixtures; ++m) {
        const double score = resfile.getSectionValueDouble(qv_vornixresfile::SECTION_MIXTURE,
                                                           hitKey(m, "_score").c_str());
        const int numComponents = resfile.getSectionValueInt(qv_vornixresfile::SECTION_MIXTURE,
                                                             hitKey(m, "_numprot").c_str());
        if (!(score > 0.0) || numComponents <= 0)
            continue;

        const std::string accession = MIXTURE_ACCESSION_PREFIX + std::to_string(m);
        insertHitProtein(score, accession, m);
        qv_protein* mixture = getProtein(accession.c_str());
        if (mixture == nullptr)
            continue;

        for (int c = 1; c <= numComponents; ++c) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "_m%d", c);
            const std::string componentAccession =
                resfile.getSectionValueStr(qv_vornixresfile::SECTION_MIXTURE, hitKey(m, suffix).c_str());
            const qv_protein* component = getProtein(componentAccession.c_str());
            if (component == nullptr || component == mixture)
                continue;
            for (int k = 1; k <= component->getNumPeptides(); ++k) {
                addProtein(accession, component->getPeptideFrame(k), component->getPeptideStart(k),
                           component->getPeptideEnd(k), component->getPeptideMultiplicity(k),
                           component->getPeptideQuery(k), component->getPeptideP(k),
                           component->getPeptideIonsScore(k), component->getPeptideIonsScore(k),
                           component->getPeptideResidueBefore(k), component->getPeptideResidueAfter(k),
                           component);
            }
        }
        mixture->setIsPMFMixture();
    }
}

// ---------------------------------------------------------------------------
// Access to the matches

std::string qv_proteinsummary::hitValue(int q, int h, const char* suffix) const
{
    char key[96];
    std::snprintf(key, sizeof key, "h%d_q%d%s", h, q, suffix);
    return resfile.getSectionValueStr(qv_vornixresfile::SECTION_SUMMARY, key);
}

bool qv_proteinsummary::getPeptide(int q, int h, qv_peptide*& pep) const
{
    if (q >= 1 && q <= numQueries && h >= 1 && h <= numHits) {
        const auto row = matchRows.find(h);
        if (row != matchRows.end() && static_cast<std::size_t>(q) < row->second.size() &&
            row->second[q] != nullptr) {
            pep = row->second[q];
            return true;
        }
    }
    resfile.setError(6, q, h, GET_PEPTIDE_NAME);
    return false;
}

qv_peptide qv_proteinsummary::getPeptide(int q, int h) const
{
    qv_peptide* pep = nullptr;
    if (getPeptide(q, h, pep))
        return *pep;
    return qv_peptide();
}

std::string qv_proteinsummary::getProteinsWithThisPepMatch(int q, int h, bool quotes)
{
    std::string result;
    qv_peptide* pep = nullptr;
    if (!getPeptide(q, h, pep))
        return result;
    for (int i = 1;; ++i) {
        const qv_protein* hit = getHit(i);
        if (hit == nullptr)
            break;
        if (!hit->anyMatchToQuery(q))
            continue;
        char number[24];
        std::snprintf(number, sizeof number, "%d:", i);
        result += number;
        if (quotes)
            result += "\"" + hit->getAccession() + "\" ";
        else
            result += hit->getAccession() + "  ";
    }
    return result;
}

int qv_proteinsummary::getProteinScoreCutoff(double oneInX) const
{
    return getProteinThreshold(oneInX);
}

int qv_proteinsummary::getMaxRankValue() const
{
    return numHits;
}

// ---------------------------------------------------------------------------
// Texts of a match

std::string qv_proteinsummary::getErrTolModString(int q, int h) const
{
    return hitValue(q, h, "_et_mods");
}

std::string qv_proteinsummary::getErrTolModMasterString(int q, int h) const
{
    return hitValue(q, h, "_et_mods_master");
}

std::string qv_proteinsummary::getErrTolModSlaveString(int q, int h) const
{
    return hitValue(q, h, "_et_mods_slave");
}

std::string qv_proteinsummary::getTagString(int q, int h) const
{
    return hitValue(q, h, "_tag");
}

std::string qv_proteinsummary::getTerminalResiduesString(int q, int h) const
{
    return hitValue(q, h, "_terms");
}

int qv_proteinsummary::deltaRangeValue(int q, int h, bool end) const
{
    return kelvrida_internal::tagDeltaRangeValue(resfile, hitValue(q, h, "_drange"), end);
}

int qv_proteinsummary::getTagDeltaRangeStart(int q, int h) const
{
    return deltaRangeValue(q, h, false);
}

int qv_proteinsummary::getTagDeltaRangeEnd(int q, int h) const
{
    return deltaRangeValue(q, h, true);
}

}  // namespace quelto_varnhal
