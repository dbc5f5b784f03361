// The substitution table of the link-number scrambler: the one table used
// wherever the number of a results file name ("F981234.dat") is scrambled for
// a link or unscrambled again (mail of results, the results file model).
//
// Row i is used for the digit at position i of the number (position 0 is the
// first character after the 'F'); the character at index d of a row stands
// for the digit d. Changing the table breaks every link already sent out.
#pragma once

namespace kelvrida_internal {

constexpr int LINK_NUMBER_POSITIONS = 10;
constexpr int LINK_NUMBER_DIGITS = 10;

constexpr char linkNumberTable[LINK_NUMBER_POSITIONS][LINK_NUMBER_DIGITS + 1] = {
    "QWERTYUIOP", "ASDGHJKLZX", "CVBNMPOIUY", "TREWQLKJHG", "ZXCVBNMASD",
    "PLMOKNIJBU", "HYGTVRCEXW", "MNBVCXZLKJ", "UHBYGVTRCE", "KJIHGEDCBA",
};

// What every character of the table must be: a letter that may stand in a
// file name and a URL without escaping, never a digit (a scrambled number is
// never all digits), never 'F' (the number follows the last 'F'), '.' or NUL.
constexpr bool isLinkNumberTableChar(char c) { return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && c != 'F'; }

constexpr bool isLinkNumberRowSound(const char* row) {
    for (int a = 0; a < LINK_NUMBER_DIGITS; ++a) {
        if (!isLinkNumberTableChar(row[a])) return false;
        for (int b = a + 1; b < LINK_NUMBER_DIGITS; ++b)
            if (row[a] == row[b]) return false;
    }
    return row[LINK_NUMBER_DIGITS] == '\0';
}

constexpr bool isLinkNumberTableSound() {
    for (int i = 0; i < LINK_NUMBER_POSITIONS; ++i)
        if (!isLinkNumberRowSound(linkNumberTable[i])) return false;
    return true;
}

static_assert(isLinkNumberTableSound(), "every row of the link-number table holds 10 distinct letters other than 'F'");

}  // namespace kelvrida_internal
