// Hits, family members, protein look-ups and the bold and check-box marks of
// the peptide records of the hits.
#include "qv_vornixresults.h"

#include <algorithm>
#include <cstdio>

#include "qv_keyset.h"
#include "qv_unigene.h"
#include "qv_unigene_entry.h"
#include "qv_vornixresfile.h"
#include "results_numbers.h"

namespace quelto_varnhal {

namespace {

// describeProtein() appends the quoted component accessions to this text, as in Mixture from
// proteins:"A","B".
const char* const MIXTURE_DESCRIPTION = "Mixture from proteins:";
// Field of a summary hit line ("h%d") that holds the protein mass.
const int HIT_LINE_MASS_FIELD = 4;
// Slots tried at most for one accession in the index of the protein set.
// Ordinary accessions never come near it; a file whose accessions were made
// to crowd the table is answered by the set instead of by a long walk.
const std::size_t MAX_ACCESSION_PROBES = 256;

// The quotes are part of the key in the proteins section: the accession ABC is stored under "ABC",
// quotes included.
std::string quotedKey(const char* accession) { return std::string("\"") + accession + "\""; }

// Hit 12 gives "h12". The buffer has room for the letter, a sign and the digits of any int.
std::string hitKey(int h) {
    char key[32];
    std::snprintf(key, sizeof key, "h%d", h);
    return key;
}

// A proteins-section value "mass,"description"": the description.
std::string descriptionFromProteinsValue(std::string_view value) {
    // Only the first comma separates the mass from the text, so commas inside the description
    // survive. A value without a comma is returned whole.
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) return std::string(value);
    // Skips the comma and the opening quote; the length below drops the closing quote. For 12,"ab"
    // the comma is at 2, begin is 4 and the size is 7, so two characters are taken: ab. With
    // nothing after the opening quote the result is empty.
    const std::size_t begin = comma + 2;
    if (begin >= value.size()) return std::string();
    return std::string(value.substr(begin, value.size() - begin - 1));
}

}  // namespace

// With the flag set, each protein of hitsByScore is a hit of its own; otherwise only family
// leaders are. The prepared lists and the walks down hitsByScore both use this test, so a hit
// number means the same protein either way.
bool qv_vornixresults::countsAsHit(const qv_protein* protein) const {
    return (flags & RESFLAG_LIST_ALL_PROTEINS) != 0 || protein->getFamilyStatus() == qv_protein::FAMILY_LEADER;
}

// Sorts the proteins into lists in one pass, keeping the order of hitsByScore. The lists are
// snapshots: family status, leader accessions and the listing flag must be settled before this
// runs, and a later change to them needs another call.
void qv_vornixresults::buildHitLookup() {
    countedHits.clear();
    sameSetMembers.clear();
    subsetMembers.clear();
    for (qv_protein* protein : hitsByScore) {
        if (countsAsHit(protein)) countedHits.push_back(protein);
        const int status = protein->getFamilyStatus();
        if (status == qv_protein::FAMILY_SAME_SET)
            sameSetMembers[protein->getLeaderAccession()].push_back(protein);
        else if (status == qv_protein::FAMILY_SUBSET)
            subsetMembers[protein->getLeaderAccession()].push_back(protein);
    }
    // From here on the hit and family look-ups read the lists, and getProtein() tries the hash
    // index first.
    hitLookupBuilt = true;
}

// Hit numbers start at 1. A number below 1 or past the last hit gives null, which callers use as
// the end of the list.
qv_protein* qv_vornixresults::getHit(int hit) const {
    if (hit < 1) return nullptr;
    if (hitLookupBuilt) {
        if (static_cast<std::size_t>(hit) > countedHits.size()) return nullptr;
        return countedHits[static_cast<std::size_t>(hit) - 1];
    }
    // Before the lists exist the hit is found by counting. The counter moves only for proteins
    // that pass countsAsHit(), because && stops before the increment for the others.
    int counted = 0;
    for (qv_protein* protein : hitsByScore)
        if (countsAsHit(protein) && ++counted == hit) return protein;
    return nullptr;
}

int qv_vornixresults::getNumberOfHits() const {
    if (hitLookupBuilt) return static_cast<int>(countedHits.size());
    int counted = 0;
    for (const qv_protein* protein : hitsByScore)
        if (countsAsHit(protein)) ++counted;
    return counted;
}

// Returns the id-th protein, counted from 1, that has the given status and names the hit's protein
// as its leader. Null means that there is no such hit or no further member.
qv_protein* qv_vornixresults::nextFamilyMember(int hit, int id, int status) const {
    const qv_protein* leader = getHit(hit);
    if (!leader || id < 1) return nullptr;
    const std::string accession = leader->getAccession();
    if (hitLookupBuilt) {
        // Any status other than FAMILY_SAME_SET is looked up among the subsets, so in this branch
        // only the two statuses passed by the wrappers below make sense.
        const familyMembers& members = status == qv_protein::FAMILY_SAME_SET ? sameSetMembers : subsetMembers;
        auto found = members.find(accession);
        if (found == members.end() || static_cast<std::size_t>(id) > found->second.size()) return nullptr;
        return found->second[static_cast<std::size_t>(id) - 1];
    }
    int counted = 0;
    for (qv_protein* protein : hitsByScore)
        if (protein->getFamilyStatus() == status && protein->getLeaderAccession() == accession && ++counted == id)
            return protein;
    return nullptr;
}

qv_protein* qv_vornixresults::getNextSimilarProtein(int hit, int id) const {
    return nextFamilyMember(hit, id, qv_protein::FAMILY_SAME_SET);
}

qv_protein* qv_vornixresults::getNextSubsetProtein(int hit, int id) const {
    return nextFamilyMember(hit, id, qv_protein::FAMILY_SUBSET);
}

// The sets own their proteins; only the accession orders them and it never
// changes, so the summary may change a protein in place.
qv_protein* qv_vornixresults::getProtein(const char* accession) const {
    if (!accession) return nullptr;
    // Once the hit list stands, reports and the export ask for a protein on
    // every line: they go through a hash index of the set instead of a walk
    // down it.
    qv_protein* indexed = nullptr;
    // A true return with a null protein is a definite answer: the accession is not in the set.
    // Only a false return, when the index cannot tell, goes on to the search of the set.
    if (hitLookupBuilt && findIndexedProtein(accession, indexed)) return indexed;
    auto found = proteinsByAccession.find(std::string(accession));
    return found == proteinsByAccession.end() ? nullptr : const_cast<qv_protein*>(&*found);
}

// Sizes the table to a power of two, at least 16 and at least twice the number of proteins, so a
// mask can replace a division and half the slots stay free. For 100 proteins it doubles from 16 up
// to 256. False means that a protein could not be placed within the probe limit; the table is then
// incomplete and the caller must clear it.
bool qv_vornixresults::buildAccessionIndex() const {
    std::size_t slots = 16;
    while (slots < 2 * proteinsByAccession.size()) slots *= 2;
    // A larger index places its proteins again by the hashes it kept.
    std::vector<accessionSlot> before;
    // The old slots are moved aside and the table starts empty at its new size. Each protein must
    // be placed anew, since a larger mask can change its slot.
    before.swap(accessionSlots);
    accessionSlots.assign(slots, accessionSlot{nullptr, 0});
    std::size_t placed = 0;
    for (const accessionSlot& slot : before) {
        if (slot.protein == nullptr) continue;
        if (!placeInAccessionIndex(slot.protein, slot.hash)) return false;
        ++placed;
    }
    // Growing a complete index ends here. After a clear nothing was carried over, so unless the
    // set is empty too, the proteins are placed from the set below.
    if (placed == proteinsByAccession.size()) return true;
    // Otherwise the index did not hold every protein of the set: all are
    // placed from the set.
    accessionSlots.assign(slots, accessionSlot{nullptr, 0});
    for (const qv_protein& protein : proteinsByAccession)
        if (!placeInAccessionIndex(const_cast<qv_protein*>(&protein))) return false;
    return true;
}

// The hash must come from the same function over the same accession as in findIndexedProtein(), or
// the protein would not be found again.
bool qv_vornixresults::placeInAccessionIndex(qv_protein* protein) const {
    return placeInAccessionIndex(protein, qv_keyset::seededHash(protein->getAccession()));
}

// Walks from the home slot to the first free one, wrapping round at the end of the table. It does
// not look for duplicates, so a protein must be placed only once. The 256th occupied slot gives
// up, which puts a placed protein at most 255 steps from home, within the 256 slots that
// findIndexedProtein() tries. The limit also ends the walk if the table is full.
bool qv_vornixresults::placeInAccessionIndex(qv_protein* protein, std::uint64_t hash) const {
    const std::size_t mask = accessionSlots.size() - 1;
    std::size_t at = hash & mask;
    for (std::size_t probes = 0; accessionSlots[at].protein != nullptr; at = (at + 1) & mask) {
        if (++probes == MAX_ACCESSION_PROBES) return false;
    }
    accessionSlots[at] = accessionSlot{protein, hash};
    return true;
}

// Must be called after the protein has entered the set, because the check below expects the set to
// be exactly one larger than the recorded count.
void qv_vornixresults::indexAddedProtein(qv_protein* protein) const {
    // An index that was up to date before the protein came stays so; any
    // other one is built again when it is next asked.
    if (indexedProteins + 1 != proteinsByAccession.size()) return;
    indexedProteins = proteinsByAccession.size();
    if (accessionSlots.empty()) return;  // crowded: the set answers
    bool placed = placeInAccessionIndex(protein);
    // Grows once more than half the slots are in use: with 16 slots the ninth protein makes 18 >
    // 16, and the rebuild doubles to 32.
    if (placed && 2 * indexedProteins > accessionSlots.size()) placed = buildAccessionIndex();
    // Empty slots together with a matching count stand for a crowded index. Look-ups then go to
    // the set without trying to build the index again.
    if (!placed) accessionSlots.clear();
}

// The return value says whether the index could answer, not whether the protein exists; found is
// null when the answer is that the set lacks it.
bool qv_vornixresults::findIndexedProtein(std::string_view accession, qv_protein*& found) const {
    // Proteins are only ever added to the set: a count that differs from
    // the one the index was kept for means it is out of date.
    if (indexedProteins != proteinsByAccession.size()) {
        // The count is recorded before building, so a failed build is not repeated by each
        // following look-up.
        indexedProteins = proteinsByAccession.size();
        // Clearing first makes buildAccessionIndex() place everything from the set instead of
        // carrying over an out-of-date table.
        accessionSlots.clear();
        if (!buildAccessionIndex()) accessionSlots.clear();
    }
    if (accessionSlots.empty()) return false;
    const std::size_t mask = accessionSlots.size() - 1;
    const std::uint64_t hash = qv_keyset::seededHash(accession);
    std::size_t at = hash & mask;
    for (std::size_t probes = 0; probes < MAX_ACCESSION_PROBES; ++probes, at = (at + 1) & mask) {
        const accessionSlot& slot = accessionSlots[at];
        // A free slot proves absence: proteins are not taken out one by one, so the wanted one
        // would have been placed here at the latest. Comparing hashes first spares most string
        // comparisons, but the accession decides, since two can share a hash.
        if (slot.protein == nullptr || (slot.hash == hash && slot.protein->getAccession() == accession)) {
            found = slot.protein;
            return true;
        }
    }
    return false;
}

void qv_vornixresults::prefetchProteins(const std::string_view* accessions, std::size_t count) const {
    prefetchBatch batch;
    prefetchSlots(batch, accessions, count, nullptr, 0);
    prefetchSlotEntries(batch);
    prefetchEntryEnds(batch);
}

// The hash index covers only proteinsByAccession, so component proteins are looked up in their own
// set.
qv_protein* qv_vornixresults::getComponentProtein(const char* accession) const {
    if (!accession) return nullptr;
    auto found = componentProteins.find(std::string(accession));
    return found == componentProteins.end() ? nullptr : const_cast<qv_protein*>(&*found);
}

// An accession without a protein in the set can still get a description, because describeProtein()
// accepts a null protein and goes by the accession.
std::string qv_vornixresults::getProteinDescription(const char* accession) const {
    if (!accession) return std::string();
    return describeProtein(getProtein(accession), accession);
}

std::string qv_vornixresults::getProteinDescription(const qv_protein& protein) const {
    return describeProtein(&protein, protein.getAccession().c_str());
}

// Reads the section keys on the first call only and keeps the numbers, so that looking up many
// proteins does not scan the section each time. Keys of a summary section changed later would not
// be seen.
const std::vector<int>& qv_vornixresults::summaryHitNumbers() const {
    // A separate flag is needed because an empty list is a valid result too.
    if (summaryHitsKnown) return summaryHits;
    summaryHitsKnown = true;
    // Keys compare with a-z folded, so "H12" is the line of hit 12 too; a
    // number written otherwise than "%d" writes it is no hit's key.
    const int numHits = resfile.getNumHits();
    resfile.forEachSectionKey(qv_vornixresfile::SECTION_SUMMARY, [&](const char* key, std::size_t length) {
        if (length < 2 || (key[0] != 'h' && key[0] != 'H')) return;
        const char* digits = key + 1;
        int h = 0;
        // The number must reach the end of the key, so "h12_text" is not taken for a hit line.
        if (kelvrida_internal::readPlainNumber(digits, key + length, numHits, h) && digits == key + length)
            summaryHits.push_back(h);
    });
    // Keys differing only in case can yield the same number twice, and unique() removes only
    // neighbours, so the sort comes first. Ascending order also makes the fallback searches take
    // the lowest matching hit.
    std::sort(summaryHits.begin(), summaryHits.end());
    summaryHits.erase(std::unique(summaryHits.begin(), summaryHits.end()), summaryHits.end());
    return summaryHits;
}

// Tries the sources in a fixed order and returns the first text found: the components of a
// mixture, the UniGene entry, the proteins section, then the summary hit lines. Without any of
// them the result is empty.
std::string qv_vornixresults::describeProtein(const qv_protein* protein, const char* accession) const {
    if (protein && protein->isPMFMixture()) {
        std::string text = MIXTURE_DESCRIPTION;
        for (int c = 1; c <= protein->getNumComponents(); ++c) {
            if (c > 1) text += ',';
            text += '"' + protein->getComponent(c)->getAccession() + '"';
        }
        return text;
    }

    std::string text;
    // The space between gene and title means that a found entry always gives a non-empty text and
    // ends the search.
    if (unigene) {
        if (const qv_unigene_entry* entry = unigene->findEntry(accession))
            text = entry->getGene() + " " + entry->getTitle();
    }
    if (!text.empty()) return text;

    const std::string_view value =
        resfile.getSectionValueView(qv_vornixresfile::SECTION_PROTEINS, quotedKey(accession).c_str());
    if (!value.empty()) return descriptionFromProteinsValue(value);

    // The comma closes the accession, so a search for P1 passes over a line that holds P12
    // followed by a comma.
    const std::string wanted = std::string(accession) + ",";
    for (const int h : summaryHitNumbers()) {
        const std::string line = resfile.getSectionValueStr(qv_vornixresfile::SECTION_SUMMARY, hitKey(h).c_str());
        // The line only identifies the hit; its description has a key of its own, such as
        // "h12_text" for hit 12.
        if (line.find(wanted) != std::string::npos)
            return resfile.getSectionValueStr(qv_vornixresfile::SECTION_SUMMARY, (hitKey(h) + "_text").c_str());
    }
    return std::string();
}

// Uses the proteins section first and the summary hit lines second, as describeProtein() does. A
// result of 0.0 means that no mass was found.
double qv_vornixresults::getProteinMass(const char* accession) const {
    if (!accession) return 0.0;
    const std::string value =
        resfile.getSectionValueStr(qv_vornixresfile::SECTION_PROTEINS, quotedKey(accession).c_str());
    // The mass stands at the start of the value, before the first comma, so the value is passed on
    // without being cut.
    if (!value.empty()) return kelvrida_internal::readResultsDouble(value.c_str());

    const std::string wanted = std::string(accession) + ",";
    for (const int h : summaryHitNumbers()) {
        const std::string line = resfile.getSectionValueStr(qv_vornixresfile::SECTION_SUMMARY, hitKey(h).c_str());
        if (line.find(wanted) == std::string::npos) continue;
        unsigned pos = 0;
        std::string field;
        // Each call moves pos past one field and overwrites field, so after the fourth round it
        // holds the mass. A line with fewer fields gives 0.0 and no later hit is tried.
        for (int f = 1; f <= HIT_LINE_MASS_FIELD; ++f) {
            if (!resfile.getNextSubStr(line, pos, field, ",", false)) return 0.0;
        }
        return kelvrida_internal::readResultsDouble(field.c_str());
    }
    return 0.0;
}

// Adds one peptide record to the protein with this accession, creating the protein if needed. The
// returned pointer leads into the set, which keeps ownership; the index stores such pointers too,
// so the set's elements must stay where they are when others are added.
qv_protein* qv_vornixresults::addToProteinSet(proteinSet& proteins, const std::string& accession, int frame, long start,
                                              long end, long multiplicity, int q, int p, double ionsScore,
                                              double rawIonsScore, char residueBefore, char residueAfter,
                                              const qv_protein* component) {
    const double mrExp = getPeptideMrExp(q, p);
    auto addRecord = [&](qv_protein& protein) {
        protein.addOnePeptide(*this, frame, start, end, multiplicity, q, p, ionsScore, rawIonsScore, residueBefore,
                              residueAfter, mrExp, component);
    };
    // The summary's own proteins are found through the hash index, which
    // is kept up to date as proteins come. A new protein, or one the index
    // cannot tell, is found or placed by one walk down the set.
    const bool indexed = &proteins == &proteinsByAccession;
    qv_protein* known = nullptr;
    if (indexed && findIndexedProtein(accession, known) && known != nullptr) {
        addRecord(*known);
        return known;
    }
    // One search serves both purposes: it finds an existing protein, or gives the insertion hint
    // for a new one.
    auto place = proteins.lower_bound(accession);
    // lower_bound() already ensures that the element is not less than the accession, so if the
    // accession is not less than the element either, they are equal.
    if (place != proteins.end() && !proteins.key_comp()(accession, *place)) {
        known = const_cast<qv_protein*>(&*place);
        addRecord(*known);
        return known;
    }
    // The first record is added before the protein enters the set, so the set does not receive a
    // protein without peptides from here.
    qv_protein added(0.0, accession, true, 0);
    addRecord(added);
    qv_protein* protein = const_cast<qv_protein*>(&*proteins.emplace_hint(place, std::move(added)));
    // Comes after the insertion because indexAddedProtein() compares its count with the new size
    // of the set.
    if (indexed) indexAddedProtein(protein);
    return protein;
}

void qv_vornixresults::addProtein(const std::string& accession, int frame, long start, long end, long multiplicity,
                                  int q, int p, double ionsScore, double rawIonsScore, char residueBefore,
                                  char residueAfter, const qv_protein* component) {
    addToProteinSet(proteinsByAccession, accession, frame, start, end, multiplicity, q, p, ionsScore, rawIonsScore,
                    residueBefore, residueAfter, component);
}

const qv_protein* qv_vornixresults::addComponentProtein(const std::string& accession, int frame, long start, long end,
                                                        long multiplicity, int q, int p, double ionsScore,
                                                        double rawIonsScore, char residueBefore, char residueAfter,
                                                        const qv_protein* component) {
    return addToProteinSet(componentProteins, accession, frame, start, end, multiplicity, q, p, ionsScore, rawIonsScore,
                           residueBefore, residueAfter, component);
}

// Returns true at the first peptide whose frame lies between 1 and 6. Only counted hits are
// examined, so without the listing flag the other family members are not. Before buildHitLookup()
// each getHit() call walks the list again.
bool qv_vornixresults::isNA() const {
    const int numHits = getNumberOfHits();
    for (int hit = 1; hit <= numHits; ++hit) {
        const qv_protein* protein = getHit(hit);
        if (!protein) continue;
        for (int i = 1; i <= protein->getNumPeptides(); ++i) {
            const int frame = protein->getPeptideFrame(i);
            if (frame >= 1 && frame <= 6) return true;
        }
    }
    return false;
}

// Visits the matches of a query in ascending rank, from and to included, until visit returns
// false. Ranks without a match are passed over without a call.
void qv_vornixresults::forEachFoundRank(int q, int from, int to,
                                        const std::function<bool(const matchFacts&)>& visit) const {
    const bool skipMissing = markFromHeldMatches();
    // The wider type lets r step past to without overflow, even if to is the largest int.
    long long r = from;
    while (r <= to) {
        const long long found = skipMissing ? std::max(nextFoundRank(q, static_cast<int>(r)), r) : r;
        // Jumps over a gap but still records its ranks as looked up. With from 1, to 10 and the
        // next match at rank 4, ranks 1 to 3 are recorded and r becomes 4. If the next match were
        // at rank 15, the record would stop at 10 and the loop would end.
        if (found > r) {
            const long long last = std::min<long long>(found - 1, to);
            recordMissingRankLookups(q, static_cast<int>(r), static_cast<int>(last));
            r = last + 1;
            continue;
        }
        matchFacts match;
        if (getPeptideFactsBesidesMasses(q, static_cast<int>(r), match) && !visit(match)) return;
        ++r;
    }
}

// The result depends on the order of calls: the first hit to reach an unclaimed match claims it,
// and later hits that share the match get neither mark. Proteins must therefore be passed in the
// order in which they are to claim matches.
void qv_vornixresults::setBoldAndCheckBoxItems(qv_protein* protein, int hitNumber) {
    if (!protein) return;
    const int maxRank = getMaxRankValue();
    // Asked once per protein and filled with up to a query's ranks: one
    // list per thread, reused.
    static thread_local std::vector<heldRank> held;
    for (int i = 1; i <= protein->getNumPeptides(); ++i) {
        const int q = protein->getPeptideQuery(i);
        const int p = protein->getPeptideP(i);
        matchFacts match;
        if (!getPeptideFactsBesidesMasses(q, p, match)) continue;
        // Both marks need a match that no hit has claimed; the check box also needs pretty rank 1.
        // They are decided from the values read before the claim below.
        bool checkbox = match.prettyRank == 1 && match.boldHitNumber == 0;
        bool bold = match.boldHitNumber == 0;
        // The claim stays even if another rank takes the marks away afterwards, so it also affects
        // the hits that follow.
        if (bold) setMatchBoldHitNumber(q, p, hitNumber);
        // Another rank of the query already marked takes the marks away.
        auto otherRank = [&](int otherBold, int otherPrettyRank) {
            // A marked rank always removes bold, but the check box only if its own pretty rank is
            // 1. Another marked rank with pretty rank 3 thus leaves a check box without bold.
            if (otherBold == 0) return;
            if (otherPrettyRank == 1) checkbox = false;
            bold = false;
        };
        // Both branches apply the same rule. This one reads the held ranks in a single list and
        // records the gaps between them; the other asks for each rank in turn.
        if (markFromHeldMatches()) {
            if (bold || checkbox) {
                heldMatches(q, held);
                int next = 1;
                for (const heldRank& h : held) {
                    // Relies on the list being in ascending rank. With maxRank 10 and ranks 1 and
                    // 4 held, the recorded gaps are 2 to 3 and, after the loop, 5 to 10;
                    // neighbouring ranks give an empty range.
                    if (h.rank > maxRank || !(bold || checkbox)) break;
                    recordMissingRankLookups(q, next, h.rank - 1);
                    next = h.rank + 1;
                    if (h.rank != p) otherRank(h.boldHitNumber, h.prettyRank);
                }
                // If both marks were lost, the search ended early, and the ranks after that point
                // are not recorded as looked up.
                if (bold || checkbox) recordMissingRankLookups(q, next, maxRank);
            }
        } else {
            for (int r = 1; r <= maxRank && (bold || checkbox); ++r) {
                if (r == p) continue;
                matchFacts other;
                if (getPeptideFactsBesidesMasses(q, r, other)) otherRank(other.boldHitNumber, other.prettyRank);
            }
        }
        // These marks belong to this protein's peptide record, while the claim above belongs to
        // the match that several proteins can share.
        if (checkbox) protein->setPeptideShowCheckbox(i);
        if (bold) protein->setPeptideIsBold(i);
    }
}

// Tells whether the protein has a rank 1 match whose query has no claimed rank up to maxRank. It
// claims nothing itself, so it has to be asked before setBoldAndCheckBoxItems() handles the
// protein: once that has claimed the matches with a nonzero hit number, the answer is false.
bool qv_vornixresults::anyBoldRedPeptides(qv_protein* protein) const {
    if (!protein) return false;
    const int maxRank = getMaxRankValue();
    // Asked once per protein and filled with up to a query's ranks: one
    // list per thread, reused.
    static thread_local std::vector<heldRank> held;
    for (int i = 1; i <= protein->getNumPeptides(); ++i) {
        if (protein->getPeptideP(i) != 1) continue;
        const int q = protein->getPeptideQuery(i);
        matchFacts match;
        // Rank 1 is settled here, which is why both searches below start at rank 2.
        if (!getPeptideFactsBesidesMasses(q, 1, match) || match.boldHitNumber != 0) continue;
        bool assignedElsewhere = false;
        if (markFromHeldMatches()) {
            heldMatches(q, held);
            int next = 2;
            for (const heldRank& h : held) {
                if (h.rank < 2) continue;
                if (h.rank > maxRank) break;
                // As in setBoldAndCheckBoxItems(), the gaps are recorded on the way. With maxRank
                // 5 and ranks 1 and 3 held, this records rank 2, and ranks 4 to 5 follow after the
                // loop if rank 3 is unclaimed.
                recordMissingRankLookups(q, next, h.rank - 1);
                next = h.rank + 1;
                if (h.boldHitNumber != 0) {
                    assignedElsewhere = true;
                    break;
                }
            }
            if (!assignedElsewhere) recordMissingRankLookups(q, next, maxRank);
        } else {
            for (int r = 2; r <= maxRank && !assignedElsewhere; ++r) {
                matchFacts other;
                assignedElsewhere = getPeptideFactsBesidesMasses(q, r, other) && other.boldHitNumber != 0;
            }
        }
        // One such peptide is enough, so the remaining ones are not looked at.
        if (!assignedElsewhere) return true;
    }
    return false;
}

}  // namespace quelto_varnhal
