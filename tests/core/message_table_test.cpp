// The message table and its categories: row numbering and names, argument
// descriptions, a sample of known rows, reserved numbers and category flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>
#include <string>

#include "error_messages.h"

namespace {

// Rows are compared with this text by content, not by pointer, so a reserved row has to spell it
// exactly like this.
const char* const UNUSED = "(Message number no longer used)";

// A message number is used directly as an index into errors, so row i has to carry number i. A row
// inserted or dropped in the middle shifts the rows after it and shows up here at the first one
// out of place.
TEST(MessageTable, RowsAreNumberedByPositionAndNamedUniquely) {
    std::set<std::string> names;
    for (int i = 0; i < NUM_ERROR_MESSAGES; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(errors[i].number, i);
        EXPECT_GE(errors[i].category, 0);
        EXPECT_LT(errors[i].category, NUM_ERROR_CATEGORIES);
        // The next test builds std::string objects from format and arguments, which is undefined
        // for a null pointer, so a row with nothing to say holds an empty text instead. ASSERT
        // leaves the test at the first null, so later rows and the end row then go unchecked.
        ASSERT_NE(errors[i].format, nullptr);
        ASSERT_NE(errors[i].arguments, nullptr);
        ASSERT_NE(errors[i].help, nullptr);
        // rfind with start position 0 can match only at index 0, which makes this a prefix test:
        // "ERR_X" gives 0, "X_ERR_" gives npos.
        EXPECT_EQ(std::string(errors[i].name).rfind("ERR_", 0), 0u);
        EXPECT_TRUE(names.insert(errors[i].name).second) << errors[i].name;
    }
    // The array holds one more row than NUM_ERROR_MESSAGES counts, so this index is valid. The row
    // is told by its empty format and name, and its number is pinned here.
    const ERROR_MESSAGE& end = errors[NUM_ERROR_MESSAGES];
    EXPECT_EQ(end.category, 3);
    EXPECT_EQ(end.number, 456);
    EXPECT_STREQ(end.format, "");
    EXPECT_STREQ(end.name, "");
}

// Every argument description names as many arguments as the format converts.
TEST(MessageTable, ArgumentDescriptionsMatchTheFormats) {
    // Group 1 is what follows the percent sign. "%%" is matched as a unit, so its second sign
    // can't begin a conversion: "5%% of %s" yields "%" and "s", and only the latter is counted.
    // The pattern takes one flag at most and no '*' width, so a format using "%*d" would be
    // undercounted.
    std::regex conversion(R"(%(%|[-+0# ]?\d*(\.\d*)?l?[cCdiouxXeEfgGnpsS]))");
    for (int i = 0; i < NUM_ERROR_MESSAGES; ++i) {
        std::string format = errors[i].format;
        int conversions = 0;
        // The iterator keeps references into format and conversion, so both have to be named
        // objects that outlive the loop.
        for (auto it = std::sregex_iterator(format.begin(), format.end(), conversion); it != std::sregex_iterator();
             ++it)
            if ((*it)[1] != "%") ++conversions;
        std::string args = errors[i].arguments;
        // Commas separate the descriptions: two commas mean three arguments, and an empty text
        // means none. A comma inside a single description would therefore count as an extra
        // argument.
        int described = args.empty() ? 0 : 1 + static_cast<int>(std::count(args.begin(), args.end(), ','));
        EXPECT_EQ(conversions, described) << "message " << i << ": " << format << " / " << args;
    }
}

TEST(MessageTable, KnownRowsHoldTheirCategoryNameAndFormat) {
    const struct {
        int number;
        int name;
        int category;
        const char* symbol;
        // A null format leaves the row's text unchecked, as for 455.
        const char* format;
    } rows[] = {
        {0, ERR_FAILED_TO_MALLOC, 4, "ERR_FAILED_TO_MALLOC", UNUSED},
        {12, ERR_OPEN_FILE, 3, "ERR_OPEN_FILE", "Can't open %s for \"%s\". Error %s"},
        {39, ERR_FAILED_TO_CLOSE_FILE, 6, "ERR_FAILED_TO_CLOSE_FILE", "Failed to close file %s"},
        {74, ERR_SUCCESSFUL_LOCK, 13, "ERR_SUCCESSFUL_LOCK", "Locked memory for file %s"},
        {86, ERR_FAILED_TO_ENCRYPT, 7, "ERR_FAILED_TO_ENCRYPT", "Problem with intermediate file name handling"},
        {173, ERR_FAIL_FORK, 10, "ERR_FAIL_FORK", "System error : failed to fork new process (%s). Error: %s"},
        {234, ERR_IPC_DEBUG, 19, "ERR_IPC_DEBUG", "Debug IPC %s "},
        {256, ERR_256_IS_DIVISIBLE_BY_256, 1, "ERR_256_IS_DIVISIBLE_BY_256", UNUSED},
        {267, ERR_FAIL_LOCK_FILE, 11, "ERR_FAIL_LOCK_FILE", "Failed to lock file %s- error  %s"},
        {288, ERR_KILL_PROCESS_TERMINATE, 17, "ERR_KILL_PROCESS_TERMINATE", "Killed process ID: %ld"},
        {322, ERR_FAIL_EMAIL_TMP_FILE, 11, "ERR_FAIL_EMAIL_TMP_FILE",
         "Failed to write temporary file (%s) for mail message"},
        {324, ERR_NO_CLUS_DEFAULT_OS, 10, "ERR_NO_CLUS_DEFAULT_OS",
         "No OS set for cluster node %s, and no default available. Chooing NT"},
        {325, ERR_CLUS_DEFAULT_DIR_HOST_NAME, 10, "ERR_CLUS_DEFAULT_DIR_HOST_NAME",
         "Trying to use <host_name> for cluster at address %s. No host name."},
        {359, ERR_FAIL_CHMOD, 10, "ERR_FAIL_CHMOD", "Failed to set permissions for file (%s). Error: %s"},
        {409, ERR_READING_FILE_QUIET, 11, "ERR_READING_FILE_QUIET", "Error '%s' trying to read from file %s"},
        {412, ERR_IN_CONFIGURATION_FILE_QUIET, 1, "ERR_IN_CONFIGURATION_FILE_QUIET",
         "There is an error in a configuration file: %s"},
        {432, ERR_FAILED_TO_ALLOCATE_MEMORY, 4, "ERR_FAILED_TO_ALLOCATE_MEMORY", "Out of memory - (malloc/calloc/new)"},
        {452, ERR_INCOMPATIBLE_QVFALNOQUIST, 10, "ERR_INCOMPATIBLE_QVFALNOQUIST",
         "qv-falnoquist is incompatible with the current Vornix version"},
        {455, ERR_DUPE_SECONDARY_ACCESSION, 10, "ERR_DUPE_SECONDARY_ACCESSION", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.number);
        // Callers name a message by its constant, so constant, index and symbol text have to
        // agree, or another message's row would be picked.
        EXPECT_EQ(r.name, r.number);
        EXPECT_EQ(errors[r.number].category, r.category);
        EXPECT_STREQ(errors[r.number].name, r.symbol);
        if (r.format) {
            EXPECT_STREQ(errors[r.number].format, r.format);
        }
    }
}

// Numbers without a message of their own are reserved: never shown, never
// ending the process.
TEST(MessageTable, MissingRowsAreReservedAndQuiet) {
    for (int n : {117, 118, 119, 120, 121, 149, 275, 321, 337, 339, 404, 419}) {
        SCOPED_TRACE(n);
        EXPECT_STREQ(errors[n].format, UNUSED);
        // A row has no flags of its own; they come from its category, so moving a reserved row to
        // another category can make it visible.
        int flags = errorInfo[errors[n].category].flags;
        EXPECT_TRUE(flags & ACTION_HIDE);
        EXPECT_FALSE(flags & ACTION_TERMINATE);
        EXPECT_FALSE(flags & ACTION_MAIL);
    }
}

TEST(MessageTable, CategoryFlagsHeadersAndFooters) {
    // The position is the category number, so category 10 expects 0x49. With a larger
    // NUM_ERROR_CATEGORIES the missing entries would be 0; with a smaller one the list no longer
    // compiles.
    const int flags[NUM_ERROR_CATEGORIES] = {0x2, 0x11, 0x11, 0x2, 0xa, 0x2,   0xc,  0xa,  0xa,  0x2,  0x49,
                                             0x4, 0x1,  0x61, 0x2, 0x1, 0x121, 0x64, 0x22, 0xa4, 0x84, 0x2};
    for (int c = 0; c < NUM_ERROR_CATEGORIES; ++c) EXPECT_EQ(errorInfo[c].flags, flags[c]) << "category " << c;
    EXPECT_STREQ(errorInfo[1].header, "Warning:");
    EXPECT_STREQ(errorInfo[1].footer, "Your search is continuing...");
    EXPECT_STREQ(errorInfo[3].header, "The following serious error has occured:");
    EXPECT_STREQ(errorInfo[8].footer, "Have you tried the <A HREF=\"browser.pl\">browser compatibility</A> test page?");
    // Header and footer can be null independently: category 21 has only a footer, category 19 has
    // neither. Code that prints them has to test each pointer by itself.
    EXPECT_EQ(errorInfo[21].header, nullptr);
    EXPECT_STREQ(errorInfo[21].footer, "Please try again in a few minutes");
    EXPECT_EQ(errorInfo[19].header, nullptr);
    EXPECT_EQ(errorInfo[19].footer, nullptr);
}

}  // namespace
