// Integrity of the library's error code table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "../../core/error_code_table.h"
#include "qv_errs.h"

using quelto_varnhal::errs;
using quelto_varnhal::qv_errs;

namespace {

// Returns a position in the table, not a code. The end row is never matched, so -1 as a result
// means that the code is absent.
int rowOf(int code) {
    for (int i = 0; errs[i].code != -1; ++i)
        if (errs[i].code == code) return i;
    return -1;
}

}  // namespace

TEST(ErrorCodeTable, HasUniqueCodesWithKnownSeveritiesAndAnEndRow) {
    std::set<int> codes;
    int rows = 0;
    // The scan stops on the code -1 and not on zero, because 0 is the code of a real row.
    for (; errs[rows].code != -1; ++rows) {
        const auto& r = errs[rows];
        EXPECT_TRUE(codes.insert(r.code).second) << "duplicate code " << r.code;
        EXPECT_TRUE(r.severity == 1 || r.severity == 2 || r.severity == 3 || r.severity == 4 || r.severity == 6)
            << "code " << r.code;
        ASSERT_NE(r.format, nullptr) << "code " << r.code;
    }
    // The end row is not counted. Adding or removing a code means changing this number along with
    // the table.
    EXPECT_EQ(rows, 193);
    EXPECT_EQ(errs[rows].format, nullptr);
}

// Every conversion in a format is one the formatter handles, and only "l"
// appears as a length letter: a stray letter would read a wrong argument.
TEST(ErrorCodeTable, FormatsUseOnlyHandledConversions) {
    for (int i = 0; errs[i].code != -1; ++i) {
        const char* f = errs[i].format;
        for (const char* p = strchr(f, '%'); p; p = strchr(p, '%')) {
            ++p;
            if (*p == 'l') ++p;
            // The check must come before the next one: strchr also finds the terminator of "dsc%",
            // so a format ending in a bare "%" would pass there and the following step would run
            // beyond the string.
            ASSERT_NE(*p, '\0') << errs[i].code;
            EXPECT_NE(strchr("dsc%", *p), nullptr) << "code " << errs[i].code << ": " << f;
            // Steps over the conversion letter, so the second sign of "%%" is not taken for the
            // start of another conversion. For "%ld" the scan goes on after the "d".
            ++p;
        }
    }
}

TEST(ErrorCodeTable, ExactTextsAndSeverities) {
    struct Row {
        int code;
        int severity;
        const char* format;
    };
    // A sample compared character by character, including the spelling and trailing blanks as
    // stored, so correcting a text in the table fails here until the row is changed too.
    const Row rows[] = {
        {0, 1, "This is number 0!"},
        {1537, 1, "Cannot find file 'vornix.dat'. It contains the most important configuration parameters"},
        {1550, 2, "In the file %s: maximimum length of parse string (%d) is exceeded in: %s"},
        {4096, 2, "Invalid session ID "},
        {4122, 2, "Insufficient acccess rights to update user profile for %s"},
        {4362, 1, "Cannot save parameters in this type of session (e.g. guest user, no authentication enabled"},
        {4610, 3,
         "Update user %d: [old,new]. Name=[%s,%s], FullName=[%s,%s], pw_exp=[%ld,%ld], type=[%d,%d], email=[%s,%s], "
         "enabled=[%d,%d]"},
        {4875, 6, "Called qv_security::getPermittedTasksForUser('%s') - user name  not found"},
        {4917, 6, "Called qv_session::canResultsFileBeViewed(%d) - return %d"},
    };
    for (const auto& r : rows) {
        const int i = rowOf(r.code);
        // Stops before a missing code, reported as -1, would be used as an index.
        ASSERT_GE(i, 0) << r.code;
        EXPECT_EQ(errs[i].severity, r.severity) << r.code;
        EXPECT_STREQ(errs[i].format, r.format) << r.code;
    }
    // Stored order is kept: 4107 stands before 4106.
    EXPECT_LT(rowOf(4107), rowOf(4106));
    EXPECT_EQ(rowOf(0), 0);
}

TEST(ErrorCodeTable, SeverityGroups) {
    for (int i = 0; errs[i].code != -1; ++i) {
        const int c = errs[i].code;
        // Comparing the two truth values tests both directions: 4363 must have severity 4, and no
        // other code may have it.
        EXPECT_EQ(errs[i].severity == 4, c == 4363) << c;
        // Nine codes in all: the seven from 4608 to 4614, then 4915 and 4916.
        const bool audit = (c >= 4608 && c <= 4614) || c == 4915 || c == 4916;
        EXPECT_EQ(errs[i].severity == 3, audit) << c;
    }
}

TEST(ErrorCodeTable, CodesOutsideTheTableRecordNothing) {
    qv_errs list;
    list.setLoggingFile("", qv_errs::MSG_DEBUG);
    // Besides gaps in the numbering and a code past the table, the list has -1, the code of the
    // end row. That row has no format, so a lookup that accepted it would have no text to work
    // with.
    for (int code : {31, 264, 1564, 1569, -1, 5000}) {
        list.setError(code, "x");
        list.setErrorPlusErrno(code, "x");
        list.setError(std::string("s"), 1, code, "x");
    }
    EXPECT_EQ(list.getNumberOfErrors(), 0);
    // A known code on the same list shows that the zero above came from the codes and not from a
    // list that records nothing.
    list.setError(1537);
    EXPECT_EQ(list.getLastError(), 1537);
    // Errors are numbered from 1, so this is the one just recorded.
    EXPECT_EQ(list.getErrorSeverity(1), qv_errs::MSG_ERROR);
    EXPECT_EQ(list.getLastErrorString(),
              "Cannot find file 'vornix.dat'. It contains the most important configuration parameters");
}

// Every name of qv_error_codes.h has its row, in table order, and every row
// has a name: a code added to one and not the other fails here.
TEST(ErrorCodeTable, EveryRowIsNamedOnceInTableOrder) {
    struct Named {
        const char* name;
        int code;
    };
    // The macro list is expanded into one pair per code, holding the name as text for failure
    // messages and the number as the compiler sees it.
    const Named names[] = {
#define NAMED_CODE(name, code) {#name, code},
        QV_ERROR_CODES(NAMED_CODE)
#undef NAMED_CODE
    };
    int rows = 0;
    while (errs[rows].code != -1) ++rows;
    // The loop below indexes both arrays with one counter, so unequal lengths must end the test
    // here.
    ASSERT_EQ(static_cast<int>(sizeof names / sizeof names[0]), rows);
    for (int i = 0; i < rows; ++i) {
        EXPECT_EQ(names[i].code, errs[i].code) << names[i].name;
        // Addresses are compared: the lookup has to return the row inside the table itself, not a
        // copy of it.
        EXPECT_EQ(quelto_varnhal::findErrorCodeRow(names[i].code), &errs[i]) << names[i].name;
    }
    EXPECT_EQ(quelto_varnhal::findErrorCodeRow(-1), nullptr);
    EXPECT_EQ(quelto_varnhal::findErrorCodeRow(1564), nullptr);
}
