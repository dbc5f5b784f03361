// Summary base: significance thresholds, expectation values and the protein
// score histogram. A significance level is one chance in x; below one in 10
// the level is taken as one in 10.
#include "qv_vornixresults.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "qv_vornixresfile.h"
#include "results_numbers.h"

namespace quelto_varnhal {

namespace {

double atLeastOneInTen(double oneInX) { return oneInX >= 10.0 ? oneInX : 10.0; }

// Truncation toward zero that saturates: values beyond the int range (and
// the infinities) give INT_MAX or INT_MIN, a value that is not a number
// INT_MIN.
int truncateToInt(double value) {
    if (std::isnan(value)) return INT_MIN;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// 10 x log10(value), truncated.
int decibels(double value) { return truncateToInt(10.0 * std::log10(value)); }

// Marks a value not read yet: a value read from the file is always finite.
const double kNotRead = std::numeric_limits<double>::quiet_NaN();

// The query number n of a key written "<prefix><n>" (the prefix in capitals,
// matched with a-z folded, as keys compare) as std::to_string writes n, from
// 1 to numQueries; 0 for any other key. "qmatch012" and "qmatch+1" are not
// the key "qmatch12" nor "qmatch1".
int queryOfKey(std::string_view key, std::string_view prefix, int numQueries) {
    const std::size_t maxDigits = 10;
    if (key.size() <= prefix.size() || key.size() > prefix.size() + maxDigits) return 0;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = key[i];
        if (c != prefix[i] && c != static_cast<char>(prefix[i] - 'A' + 'a')) return 0;
    }
    const char* digits = key.data() + prefix.size();
    const char* const end = key.data() + key.size();
    int q = 0;
    return kelvrida_internal::readPlainNumber(digits, end, numQueries, q) && digits == end ? q : 0;
}

}  // namespace

bool qv_vornixresults::readQueryValues() const {
    if (queryValuesFrom != queryValueSource::notAskedYet) return queryValuesFrom == queryValueSource::onePass;
    // Tables for every query cost 16 bytes a query: only as many as the
    // summary has keys (a file that names more queries than it has lines is
    // looked up key by key).
    const int n = resfile.getNumQueries();
    if (n < 1 || static_cast<std::size_t>(n) > resfile.countSectionKeys(qv_vornixresfile::SECTION_SUMMARY)) {
        queryValuesFrom = queryValueSource::keyByKey;
        return false;
    }
    // A query without a line, or with an empty value, keeps 0, as its
    // look-up gives.
    queryMatchCounts.assign(static_cast<std::size_t>(n) + 1, 0.0);
    queryHomologyThresholds.assign(static_cast<std::size_t>(n) + 1, 0.0);
    resfile.forEachKeyedLine(qv_vornixresfile::SECTION_SUMMARY, [&](const qv_vornixresfile::keyedLine& line) {
        const std::string_view key = line.key();
        if (key.size() < 2 || (key[0] != 'q' && key[0] != 'Q')) return;
        std::vector<double>* table = nullptr;
        int q = 0;
        if (key[1] == 'm' || key[1] == 'M') {
            table = &queryMatchCounts;
            q = queryOfKey(key, "QMATCH", n);
        } else if (key[1] == 'p' || key[1] == 'P') {
            table = &queryHomologyThresholds;
            q = queryOfKey(key, "QPLUGHOLE", n);
        }
        if (q == 0) return;
        const std::string_view value = line.value();
        (*table)[static_cast<std::size_t>(q)] = value.empty() ? 0.0 : kelvrida_internal::readResultsDouble(value);
    });
    queryValuesFrom = queryValueSource::onePass;
    return true;
}

double qv_vornixresults::queryValue(std::vector<double>& known, const char* keyPrefix, int q) const {
    // Only the queries of the file are kept, and only as far as asked for.
    const bool kept = q >= 1 && q <= resfile.getNumQueries();
    const std::size_t i = static_cast<std::size_t>(q);
    if (kept && readQueryValues()) return known[i];
    if (kept && i < known.size() && !std::isnan(known[i])) return known[i];
    const std::string key = keyPrefix + std::to_string(q);
    const double value = resfile.getSectionValueDouble(qv_vornixresfile::SECTION_SUMMARY, key.c_str());
    if (kept) {
        if (i >= known.size())
            known.resize(
                std::min(std::max(i + 1, known.size() * 2), static_cast<std::size_t>(resfile.getNumQueries()) + 1),
                kNotRead);
        known[i] = value;
    }
    return value;
}

// qmatch(q): the number of candidate peptides the query was tested against.
double qv_vornixresults::queryMatchCount(int q) const { return queryValue(queryMatchCounts, "qmatch", q); }

// qplughole(q): the homology threshold the search found for the query.
double qv_vornixresults::queryHomologyThreshold(int q) const {
    return queryValue(queryHomologyThresholds, "qplughole", q);
}

int qv_vornixresults::getPeptideIdentityThreshold(int q, double oneInX) const {
    const double m = queryMatchCount(q);
    if (m <= 0.0) return -1;
    return decibels(m * atLeastOneInTen(oneInX) / 20.0);
}

int qv_vornixresults::getAvePeptideIdentityThreshold(double oneInX) const {
    const int numQueriesInFile = resfile.getNumQueries();
    if (numQueriesInFile <= 0) return -1;
    double sum = 0.0;
    int counted = 0;
    for (int q = 1; q <= numQueriesInFile; ++q) {
        const double m = queryMatchCount(q);
        if (m > 0.0) {
            sum += m;
            ++counted;
        }
    }
    if (counted == 0) return -1;
    return decibels(sum / counted * atLeastOneInTen(oneInX) / 20.0);
}

int qv_vornixresults::getMaxPeptideIdentityThreshold(double oneInX) const {
    const int numQueriesInFile = resfile.getNumQueries();
    if (numQueriesInFile <= 0) return -1;
    const double x = atLeastOneInTen(oneInX);
    int highest = -1;
    for (int q = 1; q <= numQueriesInFile; ++q) {
        const int threshold = getPeptideIdentityThreshold(q, x);
        if (threshold > highest) highest = threshold;
    }
    return highest;
}

int qv_vornixresults::getProteinThreshold(double oneInX) const {
    return decibels(atLeastOneInTen(oneInX) * resfile.getNumSeqsAfterTax());
}

int qv_vornixresults::getHomologyThreshold(int q, double oneInX) const {
    const double h = queryHomologyThreshold(q);
    const int identity = getPeptideIdentityThreshold(q, oneInX);
    const bool hasTag = resfile.anyTag() && (!resfile.getQuerySectionValueStr(q, "Tag1").empty() ||
                                             !resfile.getQuerySectionValueStr(q, "Etag1").empty());
    if (h <= identity && resfile.getNumSeqsAfterTax() > 1000 && !resfile.isErrorTolerant() && !hasTag)
        return truncateToInt(h);
    return 0;
}

int qv_vornixresults::getHomologyThresholdForHistogram(double oneInX) const {
    const int h1 = getHomologyThreshold(1, oneInX);
    if (resfile.getNumQueries() > 1) return 0;
    return h1 <= getProteinThreshold(oneInX) ? h1 : 0;
}

int qv_vornixresults::getProbFromScore(double score) const {
    if (!(score > 0.0)) return 1;
    return truncateToInt(std::pow(10.0, score / 10.0));
}

double qv_vornixresults::getPeptideExpectationValue(double score, int q) const {
    const double m = queryMatchCount(q);
    if (m <= 0.0) return 0.0;
    if (score <= 0.0) return m / 20.0;
    return m / (20.0 * std::pow(10.0, score / 10.0));
}

double qv_vornixresults::getProbOfPepBeingRandomMatch(double score, int q) const {
    const double e = getPeptideExpectationValue(score, q);
    return e == 0.0 ? 0.0 : 1.0 / e;
}

double qv_vornixresults::getProteinExpectationValue(double score) const {
    const double s = resfile.getNumSeqsAfterTax();
    if (s <= 0.0 || score <= 0.0) return 0.0;
    return s / std::pow(10.0, score / 10.0);
}

double qv_vornixresults::getProbOfProteinBeingRandomMatch(double score) const {
    return std::pow(10.0, score / 10.0) / resfile.getNumSeqsAfterTax();
}

double qv_vornixresults::getProteinScoreForHistogram(int n) const {
    if (n < 1 || n > HISTOGRAM_SLOTS) return 0.0;
    return proteinScoreHistogram[n - 1];
}

}  // namespace quelto_varnhal
