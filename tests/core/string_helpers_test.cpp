// String helpers: the library set and the common runtime's set behave the
// same, so every shared case runs against both.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <stdexcept>
#include <string>

#include "case_names.h"
#include "locale_switch.h"
#include "string_helpers.h"
#include "process_state.h"

namespace {

// One pointer per shared helper, so a TEST_P body calls through GetParam() without knowing which
// set it has. Both tables below fill it by position. No two fields have the same type, so swapping
// two entries fails to compile.
struct HelperSet {
    const char* name;
    char* (*nextLine)(char*);
    int (*strnicmp)(const char*, const char*, int);
    int (*strcasecmp)(const char*, const char*);
    bool (*isEmpty)(const char*);
    void (*stripTrailing)(char*);
    char* (*skipLeading)(char*, const char*);
    char* (*reverse)(char*, bool);
    const char* (*chrEnd)(const char*, int, const char*);
    const char* (*findEOL)(const char*, bool, const char*);
    const char* (*pbrkEnd)(const char*, const char*, const char*);
    std::string (*escape)(std::string);
};

// GoogleTest finds this by argument-dependent lookup and prints the set's name for a parameter
// instead of its raw bytes.
void PrintTo(const HelperSet& set, std::ostream* os) { *os << set.name; }

// The static_cast spells out the signature, which selects a single overload wherever a helper's
// name has several.
const HelperSet kLibrarySet = {
    "library",
    static_cast<char* (*)(char*)>(&kelvrida_internal::movePointerToStartOfNextLine),
    &kelvrida_internal::queltoStrnicmp,
    &kelvrida_internal::queltoStrcasecmp,
    &kelvrida_internal::isEmptyLine,
    &kelvrida_internal::stripTrailingSpaces,
    static_cast<char* (*)(char*, const char*)>(&kelvrida_internal::skipLeadingCharacters),
    &kelvrida_internal::reverseStr,
    &kelvrida_internal::strchr_end,
    &kelvrida_internal::findEOLFast,
    &kelvrida_internal::strpbrk_end,
    &kelvrida_internal::escapeString,
};

// The leading :: takes the same names from the global namespace, so both tables must list matching
// signatures.
const HelperSet kRuntimeSet = {
    "runtime",
    static_cast<char* (*)(char*)>(&::movePointerToStartOfNextLine),
    &::queltoStrnicmp,
    &::queltoStrcasecmp,
    &::isEmptyLine,
    &::stripTrailingSpaces,
    static_cast<char* (*)(char*, const char*)>(&::skipLeadingCharacters),
    &::reverseStr,
    &::strchr_end,
    &::findEOLFast,
    &::strpbrk_end,
    &::escapeString,
};

class StringHelpers : public ::testing::TestWithParam<HelperSet> {};

// Offset of a result inside a buffer, -1 for null.
template <typename P>
long offsetIn(const char* base, P p) {
    // Null is tested first because subtracting from it has no meaning. A real result lies at or
    // after base, so -1 cannot clash with an offset.
    return p ? static_cast<long>(p - base) : -1L;
}

}  // namespace

TEST_P(StringHelpers, MovePointerToStartOfNextLine) {
    // Two different break characters in a row count as one line end, two equal ones as two:
    // "a\r\nb" gives 3, but "a\r\rb" gives 2, the start of an empty line. A break with no text
    // after it gives null.
    struct Case {
        const char* text;
        long expect;  // offset of the answer, -1 for none
    } cases[] = {
        {"a\r\nb", 3}, {"a\n\rb", 3}, {"a\r\rb", 2}, {"a\n\nb", 2}, {"a\nb", 2},
        {"a\n", -1},   {"a\r\n", -1}, {"abc", -1},   {"", -1},      {"\nx", 1},
    };
    for (const auto& c : cases) {
        // The helper takes a writable pointer, hence the copy. For an empty text &buf[0] is still
        // valid and refers to the terminator.
        std::string buf(c.text);
        EXPECT_EQ(offsetIn(buf.data(), GetParam().nextLine(&buf[0])), c.expect) << c.text;
    }
    EXPECT_EQ(GetParam().nextLine(nullptr), nullptr);
}

TEST_P(StringHelpers, CaseInsensitiveComparisons) {
    // The counted comparison tells equal from unequal and gives no order: "abc" against "ab" is -1
    // in either direction. Both texts must really have n characters, so "end" with itself fails
    // for 5. A count of zero or less always matches.
    struct Case {
        const char* a;
        const char* b;
        int n;
        int expect;
    } cases[] = {
        {"dataBASES x", "Databases", 9, 0},
        {"end", "end", 5, -1},
        {"ab", "abc", 3, -1},
        {"abc", "ab", 3, -1},
        {"Abc", "aBd", 2, 0},
        {"x", "y", 0, 0},
        {"x", "y", -3, 0},
        {"abc", "abd", 3, -1},
        {"", "", 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetParam().strnicmp(c.a, c.b, c.n), c.expect) << c.a << "/" << c.b << "/" << c.n;
    EXPECT_EQ(GetParam().strcasecmp("Options", "OPTIONS"), 0);
    // Here the sign does carry the order, so only the sign is checked, not the value.
    EXPECT_LT(GetParam().strcasecmp("abc", "ABD"), 0);
    EXPECT_GT(GetParam().strcasecmp("b", "A"), 0);
}

TEST_P(StringHelpers, EmptyLinesAndTrimming) {
    // The character 0x1a counts as blank, and the check ends at the line break, so the x behind it
    // does not matter.
    EXPECT_TRUE(GetParam().isEmpty(" \t\x1a\nx"));
    EXPECT_TRUE(GetParam().isEmpty(""));
    EXPECT_TRUE(GetParam().isEmpty(nullptr));
    EXPECT_TRUE(GetParam().isEmpty("  \r\nabc"));
    EXPECT_FALSE(GetParam().isEmpty(" x"));

    struct Case {
        const char* in;
        const char* out;
    } strip[] = {{"a b \t\r\n", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}, {"\tx y\n\n", "\tx y"}};
    for (const auto& c : strip) {
        std::string buf(c.in);
        GetParam().stripTrailing(&buf[0]);
        // The helper shortens the text in place while the string keeps its size, so the comparison
        // goes through c_str() and stops at the new terminator.
        EXPECT_STREQ(buf.c_str(), c.out) << c.in;
    }
    GetParam().stripTrailing(nullptr);

    char text[] = " \t key";
    EXPECT_EQ(GetParam().skipLeading(text, " \t"), text + 3);
    char all[] = "   ";
    // When every character is skipped the result points at the terminator, not null.
    EXPECT_EQ(GetParam().skipLeading(all, " "), all + 3);
    EXPECT_EQ(GetParam().skipLeading(nullptr, " "), nullptr);
}

TEST_P(StringHelpers, ReverseKeepsBracketsPairedOnRequest) {
    char a[] = "f(a[1])";
    EXPECT_STREQ(GetParam().reverse(a, false), ")]1[a(f");
    char b[] = "f(a[1])";
    // With the flag, each bracket is also exchanged for its counterpart: the plain reversal
    // ")]1[a(f" becomes "([1]a)f".
    EXPECT_STREQ(GetParam().reverse(b, true), "([1]a)f");
    char c[] = "{x}";
    EXPECT_STREQ(GetParam().reverse(c, true), "{x}");
    char d[] = "";
    EXPECT_STREQ(GetParam().reverse(d, true), "");
}

TEST_P(StringHelpers, BoundedScansLookOnlyInsideTheirBounds) {
    // A buffer with an inner NUL and a guard byte after the end.
    const char buf[] = {'a', 'b', '\0', 'c', 'x', 'Q'};
    const char* end = buf + 5;  // 'Q' lies outside
    EXPECT_EQ(offsetIn(buf, GetParam().chrEnd(buf, 'c', end)), 3);
    EXPECT_EQ(GetParam().chrEnd(buf, 'Q', end), nullptr);
    // Start equals end, so the range is empty and the Q standing right there is not found.
    EXPECT_EQ(GetParam().chrEnd(buf + 5, 'Q', end), nullptr);
    EXPECT_EQ(offsetIn(buf, GetParam().chrEnd(buf, 'b', nullptr)), 1);
    EXPECT_EQ(GetParam().chrEnd(buf, 'c', nullptr), nullptr);  // stops at NUL without end

    EXPECT_EQ(offsetIn(buf, GetParam().pbrkEnd(buf, "xc", end)), 3);
    EXPECT_EQ(GetParam().pbrkEnd(buf, "Q", end), nullptr);
    EXPECT_EQ(GetParam().pbrkEnd(buf, "", end), nullptr);
    EXPECT_EQ(GetParam().pbrkEnd(buf + 4, "x", buf + 4), nullptr);
    // The earliest position in the buffer wins, not the order of the set: a at 0 comes before b at
    // 1.
    EXPECT_EQ(offsetIn(buf, GetParam().pbrkEnd(buf, "ba", nullptr)), 0);
    EXPECT_EQ(GetParam().pbrkEnd(buf, "c", nullptr), nullptr);
}

TEST_P(StringHelpers, FindEndOfLine) {
    const char* t = "key  value   \r\nnext";
    EXPECT_EQ(offsetIn(t, GetParam().findEOL(t, false, "\r\n")), 13);
    // The break is at 13 and the three blanks before it start at 10, so trimming moves the answer
    // back to just after "value".
    EXPECT_EQ(offsetIn(t, GetParam().findEOL(t, true, "\r\n")), 10);
    const char* spaces = "   \n";
    // Trimming stops at the start of the text, even if the line is all blanks.
    EXPECT_EQ(offsetIn(spaces, GetParam().findEOL(spaces, true, "\n")), 0);
    EXPECT_EQ(GetParam().findEOL("no break", true, "\r\n"), nullptr);
    EXPECT_EQ(GetParam().findEOL(nullptr, false, "\n"), nullptr);
    const char* tab = "a\t \n";
    EXPECT_EQ(offsetIn(tab, GetParam().findEOL(tab, true, "\n")), 2);  // only blanks are trimmed
}

TEST_P(StringHelpers, EscapeString) {
    EXPECT_EQ(GetParam().escape("a b_c/\xe9"), "a%20b_c%2f%e9");
    // The explicit length carries the inner NUL into the string; a plain literal would end at x.
    EXPECT_EQ(GetParam().escape(std::string("x\0y", 3)), "x%00y");
    EXPECT_EQ(GetParam().escape(""), "");
}

INSTANTIATE_TEST_SUITE_P(BothSets, StringHelpers, ::testing::Values(kLibrarySet, kRuntimeSet), qvtest::CaseName());

TEST(StringHelpersLibrary, UnescapeString) {
    // An escape takes the two characters after the percent sign, and a bad digit counts as 0:
    // "%4g" gives 0x40, and "%%41" gives 0x04 followed by a plain 1. With fewer than two
    // characters left, only the percent sign is dropped.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a%20b%2F%e9", std::string("a b/\xe9")},
        {"50%", "50"},
        {"%4", "4"},
        {"%4g", "\x40"},
        {"%zz", std::string("\0", 1)},
        {"a+b", "a+b"},
        {"%%41",
         "\x04"
         "1"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kelvrida_internal::unescapeString(c.in), c.out) << c.in;
    const std::string all = "a b/\xe9\x01_Z";
    EXPECT_EQ(kelvrida_internal::unescapeString(kelvrida_internal::escapeString(all)), all);
}

TEST(StringHelpersLibrary, QueltoStrStrSearchesTheGivenLengthOnly) {
    char buf[] = {'x', '\0', 'a', 'b', 'c', 'a', 'b', 'Z'};  // not terminated within 7
    EXPECT_EQ(kelvrida_internal::queltoStrStr(buf, "abc", 7), buf + 2);
    EXPECT_EQ(kelvrida_internal::queltoStrStr(buf, "ab", 7), buf + 2);
    EXPECT_EQ(kelvrida_internal::queltoStrStr(buf + 3, "ab", 4), buf + 5);   // ends at last byte
    EXPECT_EQ(kelvrida_internal::queltoStrStr(buf + 3, "abZ", 4), nullptr);  // Z lies outside
    // The text does occur at offset 2, but it would end beyond the 4 bytes allowed.
    EXPECT_EQ(kelvrida_internal::queltoStrStr(buf, "abcab", 4), nullptr);
    EXPECT_EQ(kelvrida_internal::queltoStrStr(buf, nullptr, 7), buf);
    char text[] = "find the needle";
    // A negative length means the text is searched up to its terminator. With 14, the next check
    // cuts off the last e of the needle.
    EXPECT_EQ(kelvrida_internal::queltoStrStr(text, "needle", -1), text + 9);
    EXPECT_EQ(kelvrida_internal::queltoStrStr(text, "needle", 14), nullptr);
}

TEST(StringHelpersRuntime, TranslateSingleCharacters) {
    char to[16];
    EXPECT_STREQ(translateSingleCharacters("a_b_c", to, 16, '_', ' '), "a b c");
    // The limit counts characters without the terminator: 3 yields "a-b" plus a NUL, so the target
    // needs one byte more than the limit.
    EXPECT_STREQ(translateSingleCharacters("a_b_c", to, 3, '_', '-'), "a-b");
    // Filling the buffer first shows that the call itself writes the terminator.
    memset(to, 'x', sizeof to);
    EXPECT_STREQ(translateSingleCharacters("abc", to, 0, 'a', 'b'), "");
    memset(to, 'x', sizeof to);
    EXPECT_STREQ(translateSingleCharacters(nullptr, to, 5, 'a', 'b'), "");
}

// ---------------------------------------------------------------------------
// The locale switch.

namespace {

// Tries several spellings, since installed names differ between systems. Success changes the
// locale of the whole process, so callers set up their guard first.
bool selectCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (setlocale(LC_ALL, name) != nullptr) return true;
    }
    return false;
}

// A null name only queries. The result is copied because a later setlocale call may overwrite it.
std::string currentLocale() { return setlocale(LC_ALL, nullptr); }

// The decimal separator printed by snprintf follows LC_NUMERIC, which makes the active locale
// visible.
std::string formatted(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

TEST(LocaleSwitch, SelectsStandardLocaleAndRestoresTheCallers) {
    qvtest::LocaleGuard processLocale;
    if (!selectCommaLocale()) GTEST_SKIP() << "no comma-decimal locale installed";
    const std::string before = currentLocale();
    ASSERT_EQ(formatted(1.5), "1,50");

    // The returned handle is what restoreClientLocale needs to bring the comma locale back.
    void* saved = kelvrida_internal::setStandardLocale();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(formatted(1.5), "1.50");
    kelvrida_internal::restoreClientLocale(saved);

    EXPECT_EQ(currentLocale(), before);
    EXPECT_EQ(formatted(1.5), "1,50");
    kelvrida_internal::restoreClientLocale(nullptr);  // nothing to restore
    EXPECT_EQ(currentLocale(), before);
}

TEST(LocaleSwitch, MixedCategoriesComeBackAsTheyWere) {
    qvtest::LocaleGuard processLocale;
    // The order matters: LC_ALL resets every category, so LC_NUMERIC must be set after it to leave
    // the categories mixed.
    if (setlocale(LC_ALL, "C") == nullptr || setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no comma-decimal locale installed";
    const std::string before = currentLocale();
    void* saved = kelvrida_internal::setStandardLocale();
    EXPECT_EQ(formatted(2.25), "2.25");
    kelvrida_internal::restoreClientLocale(saved);
    EXPECT_EQ(currentLocale(), before);
    EXPECT_EQ(formatted(2.25), "2,25");
}
