// One peptide match of a results file as the summaries build it: the query and
// rank it belongs to, its values from the peptides or summary section, and
// the proteins that contain it.
#include "qv_peptide.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "results_numbers.h"

namespace quelto_varnhal {

namespace {

// Holds one match's numbers, its texts and pointers to its proteins. The five texts lie back to
// back in one character block, described by a start pointer and five running end offsets, and
// text() cuts each one out as a view. The block belongs either to the match itself or to a shared
// text store, which must then outlive the match's use of it. Setting a text later rebuilds the
// whole block as an owned one. The first protein is held in the match, and the others go to an
// array that grows by doubling.
const char* const SUBSTITUTION_SEPARATORS = " \t,";
// The size of the blocks a text store fills.
const std::size_t TEXT_BLOCK_SIZE = 64 * 1024;

}  // namespace

// Appends the texts without separators or a closing NUL and returns where they start. The length
// must be the sum of their sizes, since it alone decides whether they fit. A total of zero gives
// null, which text() reads as five empty texts.
const char* qv_peptide::textStore::keep(const std::string_view* texts, std::size_t count, std::size_t length) {
    if (length == 0) return nullptr;
    if (length > room_) {
        // What is left of the previous block stays unused. With 100 characters left, a match of
        // 300 opens a block of 65536 and leaves 65236; a longer text than that gets a block of
        // exactly its size.
        const std::size_t size = std::max(length, TEXT_BLOCK_SIZE);
        blocks_.emplace_back(new char[size]);
        free_ = blocks_.back().get();
        room_ = size;
    }
    char* kept = free_;
    for (std::size_t i = 0; i < count; ++i) {
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!texts[i].empty()) std::memcpy(free_, texts[i].data(), texts[i].size());
        free_ += texts[i].size();
    }
    room_ -= length;
    return kept;
}

qv_peptide::qv_peptide()
    : query(0),
      rank(0),
      prettyRank(0),
      missedCleavages(-1),
      mrCalc(0.0),
      delta(0.0),
      observedMass(0.0),
      mrExp(0.0),
      charge(0),
      numIonsMatched(0),
      peaksUsedFromIons1(0),
      peaksUsedFromIons2(0),
      peaksUsedFromIons3(0),
      boldHitNumber(0),
      ionsScore(0.0),
      observedIntensity(0.0),
      textData(nullptr),
      textEnds{0, 0, 0, 0, 0},
      hasAmbiguity(false) {}

// The other value constructors delegate here for the numbers and then place the texts in their
// bodies. The pretty rank starts as the plain rank, and mrExp is derived from mrCalc and delta.
qv_peptide::qv_peptide(int query_, int rank_, int missedCleavages_, double mrCalc_, double delta_, double observedMass_,
                       int charge_, int numIonsMatched_, int peaksUsedFromIons1_, double ionsScore_,
                       int peaksUsedFromIons2_, int peaksUsedFromIons3_, bool hasAmbiguity_)
    : query(query_),
      rank(rank_),
      prettyRank(rank_),
      missedCleavages(missedCleavages_),
      mrCalc(mrCalc_),
      delta(delta_),
      observedMass(observedMass_),
      mrExp(mrCalc_ + delta_),
      charge(charge_),
      numIonsMatched(numIonsMatched_),
      peaksUsedFromIons1(peaksUsedFromIons1_),
      peaksUsedFromIons2(peaksUsedFromIons2_),
      peaksUsedFromIons3(peaksUsedFromIons3_),
      boldHitNumber(0),
      ionsScore(ionsScore_),
      observedIntensity(0.0),
      textData(nullptr),
      textEnds{0, 0, 0, 0, 0},
      hasAmbiguity(hasAmbiguity_) {}

qv_peptide::qv_peptide(int query_, int rank_, int missedCleavages_, double mrCalc_, double delta_, double observedMass_,
                       int charge_, int numIonsMatched_, std::string_view peptideStr_, int peaksUsedFromIons1_,
                       std::string_view varModsStr_, double ionsScore_, std::string_view seriesUsedStr_,
                       int peaksUsedFromIons2_, int peaksUsedFromIons3_)
    : qv_peptide(query_, rank_, missedCleavages_, mrCalc_, delta_, observedMass_, charge_, numIonsMatched_,
                 peaksUsedFromIons1_, ionsScore_, peaksUsedFromIons2_, peaksUsedFromIons3_, false) {
    // The position in this array is the textField value that reads the text back, so the two texts
    // this form lacks still take empty places.
    const std::string_view texts[NUM_TEXTS] = {peptideStr_, varModsStr_, seriesUsedStr_, {}, {}};
    ownTexts(texts);
}

// Puts the texts in the store, so the match keeps just a pointer into it and allocates no block of
// its own.
qv_peptide::qv_peptide(int query_, int rank_, int missedCleavages_, double mrCalc_, double delta_, double observedMass_,
                       int charge_, int numIonsMatched_, std::string_view peptideStr_, int peaksUsedFromIons1_,
                       std::string_view varModsStr_, double ionsScore_, std::string_view seriesUsedStr_,
                       int peaksUsedFromIons2_, int peaksUsedFromIons3_, std::string_view primaryNlStr_,
                       const std::string_view* ambiguityStr_, textStore& store)
    : qv_peptide(query_, rank_, missedCleavages_, mrCalc_, delta_, observedMass_, charge_, numIonsMatched_,
                 peaksUsedFromIons1_, ionsScore_, peaksUsedFromIons2_, peaksUsedFromIons3_, ambiguityStr_ != nullptr) {
    // A null pointer and an empty text are both stored as an empty text; hasAmbiguity alone tells
    // them apart.
    const std::string_view texts[NUM_TEXTS] = {peptideStr_, varModsStr_, seriesUsedStr_, primaryNlStr_,
                                               ambiguityStr_ != nullptr ? *ambiguityStr_ : std::string_view()};
    textData = store.keep(texts, NUM_TEXTS, endsOf(texts, textEnds));
}

qv_peptide::qv_peptide(int query_, int rank_, int missedCleavages_, double mrCalc_, double delta_, double observedMass_,
                       int charge_, int numIonsMatched_, std::string_view peptideStr_, int peaksUsedFromIons1_,
                       std::string_view varModsStr_, double ionsScore_, std::string_view seriesUsedStr_,
                       int peaksUsedFromIons2_, int peaksUsedFromIons3_, std::string_view primaryNlStr_,
                       const std::string_view* ambiguityStr_)
    : qv_peptide(query_, rank_, missedCleavages_, mrCalc_, delta_, observedMass_, charge_, numIonsMatched_,
                 peaksUsedFromIons1_, ionsScore_, peaksUsedFromIons2_, peaksUsedFromIons3_, ambiguityStr_ != nullptr) {
    const std::string_view texts[NUM_TEXTS] = {peptideStr_, varModsStr_, seriesUsedStr_, primaryNlStr_,
                                               ambiguityStr_ != nullptr ? *ambiguityStr_ : std::string_view()};
    ownTexts(texts);
}

qv_peptide::qv_peptide(const qv_peptide& other) : qv_peptide() { copyFrom(&other); }

qv_peptide& qv_peptide::operator=(const qv_peptide& other) {
    copyFrom(&other);
    return *this;
}

// Null or the match itself changes nothing. The copy gets its own text block even when the
// source's texts lie in a store, so it does not depend on that store's lifetime.
void qv_peptide::copyFrom(const qv_peptide* other) {
    if (other == nullptr || other == this) return;
    query = other->query;
    rank = other->rank;
    prettyRank = other->prettyRank;
    missedCleavages = other->missedCleavages;
    mrCalc = other->mrCalc;
    delta = other->delta;
    observedMass = other->observedMass;
    mrExp = other->mrExp;
    charge = other->charge;
    numIonsMatched = other->numIonsMatched;
    peaksUsedFromIons1 = other->peaksUsedFromIons1;
    ionsScore = other->ionsScore;
    peaksUsedFromIons2 = other->peaksUsedFromIons2;
    peaksUsedFromIons3 = other->peaksUsedFromIons3;
    boldHitNumber = other->boldHitNumber;
    observedIntensity = other->observedIntensity;
    copyProteins(*other);
    std::string_view texts[NUM_TEXTS];
    other->allTexts(texts);
    ownTexts(texts);
    hasAmbiguity = other->hasAmbiguity;
}

// The view is not NUL-terminated and lasts as long as the block behind it. With ends 7, 7, 12, 12,
// 12 the first text is characters 0 to 6, the second is empty and the third is 7 to 11.
std::string_view qv_peptide::text(textField field) const {
    if (textData == nullptr) return std::string_view();
    const std::size_t from = field == PEPTIDE ? 0 : textEnds[field - 1];
    return std::string_view(textData + from, textEnds[field] - from);
}

void qv_peptide::allTexts(std::string_view (&texts)[NUM_TEXTS]) const {
    for (int i = 0; i < NUM_TEXTS; ++i) texts[i] = text(static_cast<textField>(i));
}

// Writes the running totals and returns the last one: sizes 7, 0, 5, 0, 0 give ends 7, 7, 12, 12,
// 12 and the length 12.
std::size_t qv_peptide::endsOf(const std::string_view* texts, std::size_t* ends) {
    std::size_t length = 0;
    for (int i = 0; i < NUM_TEXTS; ++i) {
        length += texts[i].size();
        ends[i] = length;
    }
    return length;
}

void qv_peptide::ownTexts(const std::string_view* texts) {
    // The new block is filled before the old one goes: the texts may lie in it.
    std::size_t ends[NUM_TEXTS];
    // The ends go to a local array first, so that textEnds still fits the old block if the
    // allocation throws.
    const std::size_t length = endsOf(texts, ends);
    std::unique_ptr<char[]> block(length != 0 ? new char[length] : nullptr);
    for (int i = 0; i < NUM_TEXTS; ++i)
        if (!texts[i].empty()) std::memcpy(block.get() + ends[i] - texts[i].size(), texts[i].data(), texts[i].size());
    // This frees the block owned so far, so views into it, including those passed in, must not be
    // read from here on.
    ownText = std::move(block);
    textData = ownText.get();
    for (int i = 0; i < NUM_TEXTS; ++i) textEnds[i] = ends[i];
}

// Replaces one text by copying all five into a new block. The value may itself be a view of this
// match's texts.
void qv_peptide::replaceText(textField field, std::string_view value) {
    std::string_view texts[NUM_TEXTS];
    allTexts(texts);
    texts[field] = value;
    ownTexts(texts);
}

void qv_peptide::setPrimaryNlStr(std::string_view value) { replaceText(PRIMARY_NL, value); }

// Asked for the substituted form, it falls back to the stored sequence when the substitutions
// cannot be applied.
std::string qv_peptide::getPeptideStr(bool substituted) const {
    if (substituted && hasAmbiguity) {
        std::string applied = getUnambiguousStr(text(AMBIGUITY));
        if (!applied.empty()) return applied;
    }
    return std::string(text(PEPTIDE));
}

bool qv_peptide::isSamePeptideStr(const qv_peptide* other) const {
    return other != nullptr && text(PEPTIDE) == other->text(PEPTIDE);
}

bool qv_peptide::isSameVarModsStr(const qv_peptide* other) const {
    return other != nullptr && text(VAR_MODS) == other->text(VAR_MODS);
}

// The capacity of the protein array is not stored but worked out from its count as the next power
// of two: 0 gives 0, 3 gives 4, 5 gives 8. Every allocation must use this size, or addProtein
// would write past the end.
std::size_t qv_peptide::roomForMoreProteins(std::size_t extra) {
    std::size_t room = extra == 0 ? 0 : 1;
    while (room < extra) room *= 2;
    return room;
}

// Copies the pointers, not the proteins, so both matches refer to the same protein objects.
void qv_peptide::copyProteins(const qv_peptide& other) {
    const std::size_t extra = other.numProteins > 1 ? other.numProteins - 1 : 0;
    std::unique_ptr<const qv_protein*[]> more;
    if (extra != 0) {
        more.reset(new const qv_protein*[roomForMoreProteins(extra)]);
        std::copy(other.moreProteins.get(), other.moreProteins.get() + extra, more.get());
    }
    moreProteins = std::move(more);
    firstProtein = other.firstProtein;
    numProteins = other.numProteins;
}

void qv_peptide::addProtein(const qv_protein* protein) {
    if (numProteins == 0) {
        firstProtein = protein;
        numProteins = 1;
        return;
    }
    // The count is handed out as an int, so it must not pass the largest one.
    if (numProteins == static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        throw std::length_error("qv_peptide: too many proteins");
    const std::size_t extra = numProteins - 1;
    // The array is full when its count equals its capacity. With 3 proteins, 2 lie in the array of
    // 2, so it grows to 4; with 4 proteins, 3 lie in 4 and the next just takes index 3.
    if (roomForMoreProteins(extra) == extra) {
        std::unique_ptr<const qv_protein*[]> grown(new const qv_protein*[roomForMoreProteins(extra + 1)]);
        std::copy(moreProteins.get(), moreProteins.get() + extra, grown.get());
        moreProteins = std::move(grown);
    }
    moreProteins[extra] = protein;
    ++numProteins;
}

int qv_peptide::getNumProteins() const { return static_cast<int>(numProteins); }

// Proteins count from 1: number 1 is the one held in the match and number 2 is element 0 of the
// array. A number out of range gives null.
const qv_protein* qv_peptide::getProtein(int i) const {
    if (i < 1 || static_cast<std::uint32_t>(i) > numProteins) return nullptr;
    return i == 1 ? firstProtein : moreProteins[static_cast<std::size_t>(i) - 2];
}

// Stores the text even when it cannot be applied; the result tells whether applying it gives a
// non-empty sequence.
bool qv_peptide::setAmbiguityString(std::string_view value) {
    replaceText(AMBIGUITY, value);
    hasAmbiguity = true;
    // Reads the stored text rather than the value, which may have pointed into the block just
    // replaced.
    return !getUnambiguousStr(text(AMBIGUITY)).empty();
}

std::string qv_peptide::getAmbiguityString() const {
    return hasAmbiguity ? std::string(text(AMBIGUITY)) : std::string();
}

// Applies triples of position, residue found and new residue to a copy of the sequence: "4 X T"
// turns PEPXK into PEPTK. An empty result means that a triple is malformed or does not fit; an
// empty text gives the sequence unchanged.
std::string qv_peptide::getUnambiguousStr(std::string_view substitutions) const {
    // Taken before the local string named text below hides the method of that name.
    const std::string_view peptideStr = text(PEPTIDE);
    std::string result(peptideStr);
    const std::string text(substitutions);
    if (text.empty()) return result;

    const auto npos = std::string::npos;
    size_t pos = text.find_first_not_of(SUBSTITUTION_SEPARATORS);
    while (pos != npos) {
        // Position: must be followed by a separator.
        size_t end = text.find_first_of(SUBSTITUTION_SEPARATORS, pos);
        if (end == npos) return std::string();
        const int n = kelvrida_internal::readResultsInt(text.substr(pos, end - pos).c_str());
        // Positions count from 1, so this check keeps the index n - 1 within the sequence.
        if (n <= 0 || static_cast<size_t>(n) > peptideStr.size()) return std::string();

        // Residue found in the stored sequence: must be followed by a separator.
        pos = text.find_first_not_of(SUBSTITUTION_SEPARATORS, end);
        if (pos == npos) return std::string();
        end = text.find_first_of(SUBSTITUTION_SEPARATORS, pos);
        if (end == npos) return std::string();
        const char from = text[pos];

        // Substitute residue.
        pos = text.find_first_not_of(SUBSTITUTION_SEPARATORS, end);
        if (pos == npos) return std::string();
        const char to = text[pos];

        char& residue = result[static_cast<size_t>(n) - 1];
        // Compares with the sequence as changed so far, so a second triple for a position must
        // name the residue the first one put there: "4 X T 4 T S" ends with S.
        if (residue != from) return std::string();
        residue = to;

        // The new residue may end the text without a separator, unlike the two fields before it;
        // separators after the last triple are ignored.
        end = text.find_first_of(SUBSTITUTION_SEPARATORS, pos);
        pos = end == npos ? npos : text.find_first_not_of(SUBSTITUTION_SEPARATORS, end);
    }
    return result;
}

}  // namespace quelto_varnhal
