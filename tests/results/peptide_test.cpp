// Peptide matches: construction, copies, their protein lists and residue
// substitution texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qv_peptide.h"

using quelto_varnhal::qv_peptide;
using quelto_varnhal::qv_protein;

namespace {

// Every value but the sequence is fixed, so tests built on this helper can state exact results: a
// calculated mass of 1000.5 with a delta of 0.25, query 7, rank 2. The modification text has seven
// digits, one for each residue of the seven-letter sequences used here. Substitution text,
// neutral-loss text and proteins are not set; a test adds them afterwards.
qv_peptide matchOf(const std::string& sequence) {
    return qv_peptide(7, 2, 1, 1000.5, 0.25, 501.0, 2, 12, sequence, 30, "0000000", 45.5, "0002000020000000000", 4, 5);
}

// Stand-ins for proteins: the match only keeps and hands back the pointers.
const qv_protein* proteinAt(const int* slot) { return reinterpret_cast<const qv_protein*>(slot); }

TEST(PeptideTest, FullConstructorDerivesExperimentalMassAndPrettyRank) {
    const qv_peptide p = matchOf("PEPTIDE");
    EXPECT_EQ(p.getQuery(), 7);
    EXPECT_EQ(p.getRank(), 2);
    // Until setPrettyRank is called, the pretty rank is the rank given to the constructor, here 2.
    EXPECT_EQ(p.getPrettyRank(), 2);
    EXPECT_EQ(p.getMissedCleavages(), 1);
    EXPECT_DOUBLE_EQ(p.getMrCalc(), 1000.5);
    EXPECT_DOUBLE_EQ(p.getDelta(), 0.25);
    // The experimental mass is not passed in: it is the calculated mass plus the delta, 1000.5 +
    // 0.25 = 1000.75.
    EXPECT_DOUBLE_EQ(p.getMrExp(), 1000.75);
    EXPECT_DOUBLE_EQ(p.getObservedMass(), 501.0);
    EXPECT_EQ(p.getCharge(), 2);
    EXPECT_EQ(p.getNumIonsMatched(), 12);
    EXPECT_EQ(p.getPeptideStr(), "PEPTIDE");
    EXPECT_EQ(p.getPeaksUsedFromIons1(), 30);
    EXPECT_EQ(p.getVarModsStr(), "0000000");
    EXPECT_DOUBLE_EQ(p.getIonsScore(), 45.5);
    EXPECT_EQ(p.getSeriesUsedStr(), "0002000020000000000");
    EXPECT_EQ(p.getPeaksUsedFromIons2(), 4);
    EXPECT_EQ(p.getPeaksUsedFromIons3(), 5);
    EXPECT_EQ(p.getBoldHitNumber(), 0);
    EXPECT_DOUBLE_EQ(p.getObservedIntensity(), 0.0);
    EXPECT_EQ(p.getNumProteins(), 0);
    EXPECT_EQ(p.getAmbiguityString(), "");

    const qv_peptide empty;
    EXPECT_EQ(empty.getQuery(), 0);
    EXPECT_EQ(empty.getRank(), 0);
    // A default-made match has -1 missed cleavages, since 0 is a real count. Query 0 marks it as
    // empty as well, because queries are counted from 1.
    EXPECT_EQ(empty.getMissedCleavages(), -1);
    EXPECT_EQ(empty.getPeptideStr(), "");
}

// A substitution text is a list of triples: position counted from 1, residue expected there,
// residue to put in its place. In PEPXIDE the X is at position 4, so "4,X,T" gives PEPTIDE.
// Commas, spaces and tabs all separate items, and runs of them count as one. If one triple is
// incomplete or does not fit, the whole result is the empty string, not a partly changed sequence.
TEST(PeptideTest, SubstitutionTextsApplyOnlyWhenTheyFitTheSequence) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "PEPXIDE"},
        {"4,X,T", "PEPTIDE"},
        {"4 X T", "PEPTIDE"},
        {"4,X,T,", "PEPTIDE"},
        {",4,,X,T", "PEPTIDE"},
        {" \t4\t, X ,\tThr", "PEPTIDE"},  // only the first character of a residue item
        {"4,X,T,4,T,S", "PEPSIDE"},       // a second triple sees the first one's result
        {"4,X,T,1,P,A", "AEPTIDE"},
        {"7,E,Q", "PEPXIDQ"},  // the last position
        {"4,Y,T", ""},         // residue does not match
        {"9,X,T", ""},         // beyond the sequence
        {"8,E,T", ""},
        {"0,X,T", ""},
        {"-4,X,T", ""},
        {"A,X,T", ""},  // no digits: position 0
        {"4,X", ""},    // no substitute
        {"4,X,", ""},
        {"4", ""},
        {"4,X,T,5", ""},  // an incomplete second triple
        {"4,x,T", ""},    // residues compare case-sensitively
    };
    const qv_peptide p = matchOf("PEPXIDE");
    // The match is const and shared by all the cases, so each text is applied to the unchanged
    // PEPXIDE and no case depends on the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(p.getUnambiguousStr(c.text), c.expected);
    }
}

// The setter's return value tells whether the text fits, but the text is stored in either case.
// Asking for the substituted sequence then falls back to the plain one, so "4,Y,T" yields PEPXIDE
// here, where getUnambiguousStr would return an empty string.
TEST(PeptideTest, StoredSubstitutionTextIsKeptEvenWhenItDoesNotApply) {
    struct Case {
        const char* text;
        bool applies;
        const char* substituted;
    } cases[] = {
        {"4,X,T", true, "PEPTIDE"},
        {"4,Y,T", false, "PEPXIDE"},
        {"", true, "PEPXIDE"},  // no substitution: the sequence itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qv_peptide p = matchOf("PEPXIDE");
        EXPECT_EQ(p.setAmbiguityString(c.text), c.applies);
        EXPECT_EQ(p.getAmbiguityString(), c.text);
        EXPECT_EQ(p.getPeptideStr(true), c.substituted);
        EXPECT_EQ(p.getPeptideStr(false), "PEPXIDE");
    }
}

TEST(PeptideTest, KeepsEveryProteinInOrderAsTheListGrows) {
    // Lists of one, two and many proteins, and copies of each, across the
    // sizes where the block of further proteins grows.
    int slots[40] = {};
    for (int count : {1, 2, 3, 4, 5, 9, 17, 40}) {
        SCOPED_TRACE(count);
        qv_peptide match = matchOf("PEPTIDE");
        for (int i = 0; i < count; ++i) match.addProtein(proteinAt(&slots[i]));
        // The copy is taken once the list is complete, so its whole list has to come from the copy
        // constructor and not from later calls of addProtein.
        const qv_peptide copy(match);
        // The elements of a braced list in a range-based for must share one type. The match is not
        // const and the copy is, hence the cast on the first pointer.
        for (const qv_peptide* p : {static_cast<const qv_peptide*>(&match), &copy}) {
            ASSERT_EQ(p->getNumProteins(), count);
            // Proteins are read from 1 to the count while the slots start at 0, so protein i is
            // slot i - 1. Both neighbours of that range, 0 and count + 1, give null.
            for (int i = 1; i <= count; ++i) EXPECT_EQ(p->getProtein(i), proteinAt(&slots[i - 1]));
            EXPECT_EQ(p->getProtein(0), nullptr);
            EXPECT_EQ(p->getProtein(count + 1), nullptr);
        }
    }
}

TEST(PeptideTest, CopiesShareProteinsButOwnTheirSubstitutionText) {
    const int slots[3] = {0, 0, 0};
    qv_peptide original = matchOf("PEPXIDE");
    original.addProtein(proteinAt(&slots[0]));
    original.addProtein(proteinAt(&slots[1]));
    original.addProtein(proteinAt(&slots[0]));  // no duplicate check
    original.setAmbiguityString("4,X,T");
    original.setPrettyRank(1);
    original.setBoldHitNumber(3);
    original.setObservedIntensity(1234.5);
    original.setPrimaryNlStr("0001000");

    qv_peptide copy(original);
    qv_peptide assigned;
    // Assignment goes to an already constructed match, a different path from the copy constructor
    // above; both must carry over the same fields, including those set after construction.
    assigned = original;
    for (const qv_peptide* p : {&copy, &assigned}) {
        EXPECT_EQ(p->getNumProteins(), 3);
        EXPECT_EQ(p->getProtein(1), proteinAt(&slots[0]));
        EXPECT_EQ(p->getProtein(2), proteinAt(&slots[1]));
        EXPECT_EQ(p->getProtein(3), proteinAt(&slots[0]));
        EXPECT_EQ(p->getAmbiguityString(), "4,X,T");
        EXPECT_EQ(p->getPeptideStr(true), "PEPTIDE");
        EXPECT_EQ(p->getPrettyRank(), 1);
        EXPECT_EQ(p->getBoldHitNumber(), 3);
        EXPECT_DOUBLE_EQ(p->getObservedIntensity(), 1234.5);
        EXPECT_EQ(p->getPrimaryNlStr(), "0001000");
        EXPECT_DOUBLE_EQ(p->getMrExp(), 1000.75);
    }

    // Changing the copy must not reach the other two: the original keeps its text and its three
    // proteins, although the copy now has a fourth.
    copy.setAmbiguityString("4,X,S");
    copy.addProtein(proteinAt(&slots[2]));
    EXPECT_EQ(original.getAmbiguityString(), "4,X,T");
    EXPECT_EQ(original.getNumProteins(), 3);
    EXPECT_EQ(assigned.getPeptideStr(true), "PEPTIDE");
    EXPECT_EQ(copy.getPeptideStr(true), "PEPSIDE");

    // A copy of a match without text has none either; self-assignment keeps all.
    qv_peptide plain = matchOf("PEPTIDE");
    // The target still holds a text and four proteins at this point, so assignment has to clear
    // what the source lacks, not just copy what it has.
    copy = plain;
    EXPECT_EQ(copy.getAmbiguityString(), "");
    EXPECT_EQ(copy.getNumProteins(), 0);
    qv_peptide& self = original;
    // Source and target are one object here. An assignment that released its own text or list
    // before reading the source would lose both.
    original = self;
    EXPECT_EQ(original.getAmbiguityString(), "4,X,T");
    EXPECT_EQ(original.getNumProteins(), 3);
}

// These matches take their texts through a constructor that is given a store, and must answer like
// one that was built with its own texts. The substitution text is passed by pointer, and null
// means there is none.
TEST(PeptideTest, MatchesWithTextsInAStoreAnswerAsMatchesWithTheirOwn) {
    std::unique_ptr<qv_peptide::textStore> store(new qv_peptide::textStore);
    const std::string_view substitutions = "3,P,L";
    std::vector<qv_peptide> stored;
    // Without the reserve, growing the vector would relocate matches made earlier, and a relocated
    // match need not refer to the store any more, so the checks below could miss the case they are
    // for.
    stored.reserve(3);                           // the matches stay where they are made
    const std::string longSequence(70000, 'K');  // longer than a block of the store
    stored.emplace_back(7, 2, 1, 1000.5, 0.25, 501.0, 2, 12, "PEPTIDE", 30, "0000000", 45.5, "0002000020000000000", 4,
                        5, "0010", &substitutions, *store);
    stored.emplace_back(7, 3, 1, 1000.5, 0.25, 501.0, 2, 12, longSequence, 30, "", 45.5, "", 4, 5, "", nullptr, *store);
    stored.emplace_back(7, 4, 1, 1000.5, 0.25, 501.0, 2, 12, "", 30, "", 45.5, "", 4, 5, "", nullptr, *store);

    qv_peptide own = matchOf("PEPTIDE");
    own.setPrimaryNlStr("0010");
    own.setAmbiguityString("3,P,L");
    const qv_peptide& first = stored[0];
    EXPECT_EQ(own.getPeptideStr(), first.getPeptideStr());
    EXPECT_EQ(own.getPeptideStr(true), first.getPeptideStr(true));
    EXPECT_EQ("PELTIDE", first.getPeptideStr(true));
    EXPECT_EQ(own.getVarModsStr(), first.getVarModsStr());
    EXPECT_EQ(own.getSeriesUsedStr(), first.getSeriesUsedStr());
    EXPECT_EQ(own.getPrimaryNlStr(), first.getPrimaryNlStr());
    EXPECT_EQ(own.getAmbiguityString(), first.getAmbiguityString());
    EXPECT_TRUE(first.isSamePeptideStr(&own));
    EXPECT_TRUE(first.isSameVarModsStr(&own));
    EXPECT_EQ(longSequence, stored[1].getPeptideStr());
    EXPECT_EQ("", stored[1].getAmbiguityString());
    EXPECT_EQ("", stored[2].getPeptideStr());

    // Copies and changed matches hold their own texts: they outlive the store.
    std::vector<qv_peptide> copies(stored.begin(), stored.end());
    // This happens after the copies were taken: copies[0] must still say "0010", while the changed
    // match and its copy say "00200" and keep their other texts.
    stored[0].setPrimaryNlStr("00200");
    const qv_peptide changed = stored[0];
    // The stored matches go first and the store after them, so no match is left referring to texts
    // that are gone. Everything read below belongs to copies.
    stored.clear();
    store.reset();
    EXPECT_EQ("PEPTIDE", copies[0].getPeptideStr());
    EXPECT_EQ("0010", copies[0].getPrimaryNlStr());
    EXPECT_EQ("3,P,L", copies[0].getAmbiguityString());
    EXPECT_EQ(longSequence, copies[1].getPeptideStr());
    EXPECT_EQ("00200", changed.getPrimaryNlStr());
    EXPECT_EQ("0002000020000000000", changed.getSeriesUsedStr());
    EXPECT_EQ("3,P,L", changed.getAmbiguityString());
}

TEST(PeptideTest, ProteinsAreCountedFromOne) {
    const int slots[2] = {0, 0};
    qv_peptide p = matchOf("PEPTIDE");
    EXPECT_EQ(p.getProtein(1), nullptr);
    p.addProtein(proteinAt(&slots[0]));
    p.addProtein(proteinAt(&slots[1]));
    // With two proteins the valid numbers are 1 and 2, so -1, 0 and 3 all give null. The number is
    // streamed into the message because the loop has no trace of its own.
    for (int i : {-1, 0, 3}) EXPECT_EQ(p.getProtein(i), nullptr) << i;
    EXPECT_EQ(p.getProtein(2), proteinAt(&slots[1]));
}

TEST(PeptideTest, SameSequenceAndModificationsCompareExactly) {
    const qv_peptide a = matchOf("PEPTIDE");
    const qv_peptide b = matchOf("PEPTIDE");
    const qv_peptide lower = matchOf("peptide");
    // Query, rank, masses and score differ from those of the other matches too. Only the text
    // being compared may decide, so this one has the same peptide but not the same modifications.
    qv_peptide otherMods(1, 1, 0, 0, 0, 0, 1, 0, "PEPTIDE", 0, "0100000", 0, "", 0, 0);
    EXPECT_TRUE(a.isSamePeptideStr(&b));
    EXPECT_FALSE(a.isSamePeptideStr(&lower));
    EXPECT_TRUE(a.isSameVarModsStr(&b));
    EXPECT_FALSE(a.isSameVarModsStr(&otherMods));
    EXPECT_TRUE(a.isSamePeptideStr(&otherMods));
}

}  // namespace
