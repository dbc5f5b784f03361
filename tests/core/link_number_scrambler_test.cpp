// The link-number scrambler: its table, round trips of numbers and results
// file names, and the names it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "encrypt.h"
#include "forked_child.h"
#include "scratch_tree.h"

namespace {

using kelvrida_internal::LINK_NUMBER_DIGITS;
using kelvrida_internal::LINK_NUMBER_POSITIONS;
using kelvrida_internal::linkNumberTable;

// Unscrambling looks a character up in the row for its position, so a character repeated within a
// row would stand for two digits and the number could not be recovered.
TEST(LinkNumberTable, EveryRowHoldsTenDistinctCharactersSafeInNamesAndUrls) {
    for (int row = 0; row < LINK_NUMBER_POSITIONS; ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(strlen(linkNumberTable[row]), static_cast<size_t>(LINK_NUMBER_DIGITS));
        // The set drops repeats, so a row with one character used twice would leave nine entries
        // and fail the size check.
        std::set<char> seen(linkNumberTable[row], linkNumberTable[row] + LINK_NUMBER_DIGITS);
        EXPECT_EQ(seen.size(), static_cast<size_t>(LINK_NUMBER_DIGITS));
        for (char c : seen) {
            EXPECT_TRUE(isalpha(static_cast<unsigned char>(c))) << c;  // no digit, '.', NUL or URL escape
            // File names are split at their last 'F', so a scrambled number holding one would move
            // the point where the number starts.
            EXPECT_NE(c, 'F');
        }
    }
}

TEST(LinkNumberTable, DuplicationCheckIsSilentForTheTableAndNamesEveryPairOfABadOne) {
    qvtest::ChildResult sound = qvtest::runInChild([] { checkEncyptionDuplications(); });
    EXPECT_EQ(sound.out, "");

    // Row 1 holds 'A' at 0, 3 and 9, and each ordered pair of equal characters gives its own line:
    // three positions with two partners each make the six lines expected. Row 0 has no repeats and
    // must add nothing, which also shows that lines are numbered from 0.
    static const char bad[2][LINK_NUMBER_DIGITS + 1] = {"ABCDEGHIJK", "ABCAEGHIJA"};
    qvtest::ChildResult faulty =
        qvtest::runInChild([] { kelvrida_internal::printLinkNumberTableDuplications(bad, 2); });
    EXPECT_EQ(faulty.out,
              "Duplication in line 1, chars 0 and 3\n"
              "Duplication in line 1, chars 0 and 9\n"
              "Duplication in line 1, chars 3 and 0\n"
              "Duplication in line 1, chars 3 and 9\n"
              "Duplication in line 1, chars 9 and 0\n"
              "Duplication in line 1, chars 9 and 3\n");
}

TEST(LinkNumberScrambler, NumbersRoundTripWithLeadingZerosAtEveryLength) {
    const char* numbers[] = {"", "0", "00", "0000000000", "0000012345", "981234", "9999999999", "1234567890"};
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        const char* scrambledPtr = encryptNumber(number);
        ASSERT_NE(scrambledPtr, nullptr);
        const std::string scrambled = scrambledPtr;
        ASSERT_EQ(scrambled.size(), strlen(number));
        // The position picks the row and the digit picks the column, so "00" becomes
        // linkNumberTable[0][0] followed by linkNumberTable[1][0], and equal digits need not look
        // alike.
        for (size_t i = 0; i < scrambled.size(); ++i) EXPECT_EQ(scrambled[i], linkNumberTable[i][number[i] - '0']);
        const char* plain = decryptNumber(scrambled.c_str());
        ASSERT_NE(plain, nullptr);
        EXPECT_STREQ(plain, number);
    }
}

TEST(LinkNumberScrambler, TooLongOrForeignCharactersAnswerNone) {
    EXPECT_EQ(encryptNumber("12345678901"), nullptr);
    EXPECT_EQ(decryptNumber("QQQQQQQQQQQ"), nullptr);
    // Non-digits pass through scrambling unchanged...
    EXPECT_STREQ(encryptNumber("1-2"), (std::string(1, linkNumberTable[0][1]) + "-" + linkNumberTable[2][2]).c_str());
    // ...but unscrambling wants every character in its position's row.
    std::string scrambled = encryptNumber("4711");
    // The rows hold letters only, so a digit cannot be unscrambled at any position.
    scrambled[2] = '7';
    EXPECT_EQ(decryptNumber(scrambled.c_str()), nullptr);
    // Scrambling afresh removes the '7' from before, so the next refusal can come only from the
    // character in position 1.
    scrambled = encryptNumber("4711");
    scrambled[1] = linkNumberTable[0][3];  // in row 0 but not in row 1 ("ASDGHJKLZX" lacks 'R')
    EXPECT_EQ(decryptNumber(scrambled.c_str()), nullptr);
}

// Converts a name that must be accepted: mode 0 scrambles, 1 unscrambles, and 2 unscrambles but
// leaves a plain name as it is. The buffer is filled with '#' so that a missing terminator would
// show as extra characters in the result.
std::string convert(const char* name, int mode) {
    char out[300];
    memset(out, '#', sizeof out);
    EXPECT_EQ(encryptIntRelFilename(name, out, mode), 1);
    return out;
}

TEST(LinkNumberScrambler, FileNamesRoundTripAndModeTwoPassesPlainNames) {
    struct Case {
        const char* name;
    } cases[] = {
        {"F981234.dat"}, {"../data/20261217/F0012345.dat"}, {"F.dat"}, {"data/FF000.dat"}, {"F12345678901.dat"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scrambled = convert(c.name, 0);
        EXPECT_EQ(scrambled.size(), strlen(c.name));
        // Only what follows the last 'F' is the number: in "data/FF000.dat" that is index 6, so
        // "data/FF" has to come through unchanged and "000" is scrambled.
        const size_t f = std::string(c.name).rfind('F');
        EXPECT_EQ(scrambled.substr(0, f + 1), std::string(c.name).substr(0, f + 1));
        EXPECT_EQ(scrambled.substr(scrambled.size() - 4), ".dat");
        EXPECT_EQ(convert(scrambled.c_str(), 1), c.name);
        EXPECT_EQ(convert(scrambled.c_str(), 2), c.name);
        EXPECT_EQ(convert(c.name, 2), c.name);
    }
    EXPECT_EQ(convert("F981234.dat", 0), "F" + std::string(encryptNumber("981234")) + ".dat");
}

TEST(LinkNumberScrambler, NamesThatCannotBeHandledEndTheProcessWithMessage86) {
    qvtest::ScratchTree tree;
    struct Case {
        const char* name;
        int mode;
    } cases[] = {
        {"981234.dat", 0},   // no F
        {"F981234", 0},      // no dot
        {"a.b/F981234", 1},  // last dot before the last F
        {"F98X234.dat", 1},  // not a scrambled number
        {"F981234.dat", 5},  // unknown mode
        {"F12345678901.dat", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A call that returns lets the child end with status 0, so 86 shows that the function
        // itself ended the process.
        qvtest::ChildResult r = qvtest::runInChild([&] {
            char out[64];
            encryptIntRelFilename(c.name, out, c.mode);
        });
        EXPECT_EQ(r.status, 86);
    }
    // The log is read once, after all the children have run, so this proves at least one matching
    // entry and not one for each case.
    EXPECT_NE(tree.read("logs/errorlog.txt").find("[M00086 - Job -1 - "), std::string::npos);
    EXPECT_NE(tree.read("logs/errorlog.txt").find(":encrypt] - "), std::string::npos);
}

}  // namespace
