// The error list of a results file: its table of codes, repeats, getters.
#include <gtest/gtest.h>

#include <string>

#include "resfile_fixture.h"

using quelto_varnhal::qv_vornixresfile;
using qvtest::ResfileTest;

namespace {

// An object with an empty error list (a file that does not exist, errors cleared).
std::unique_ptr<qv_vornixresfile> emptyList() {
    // The constructor does not throw for a path it cannot open, so the object comes back usable
    // and the error calls can be tested without writing a results file. The caller owns it.
    std::unique_ptr<qv_vornixresfile> f(new qv_vornixresfile("/nonexistent/F1.dat", 0, nullptr));
    // Whatever the failed open recorded must go first: the tests count entries from 1 and expect a
    // valid list, and a leftover entry would shift both.
    f->clearAllErrors();
    return f;
}

}  // namespace

TEST(ResfileErrors, EveryCodeRecordsItsTextAndKind) {
    // The calls differ in the number and types of their arguments, so each row keeps its own call
    // as a function. It is a plain function pointer, which means the lambdas cannot capture
    // anything.
    struct Case {
        int code;
        // True when this one entry is enough to turn isValid() false.
        bool fatal;
        const char* expected;
        void (*record)(qv_vornixresfile&);
    };
    // Arguments fill the text in the order passed: for code 8, "start", "P1", 2, 3 gives "parse
    // start for accession P1" and then "q:2, p:3". Code 5 passes a std::string where the others
    // pass literals, so both kinds of text are covered.
    const Case cases[] = {
        {1, true, "Out of memory trying to allocate 1000001 bytes",
         [](qv_vornixresfile& f) { f.setError(1, 1000001); }},
        {2, true, "The results file could not be opened", [](qv_vornixresfile& f) { f.setError(2); }},
        {3, true, "The results file could not be read", [](qv_vornixresfile& f) { f.setError(3); }},
        {4, true, "Query out of range. In function getObservedMass. Request query 7, num queries: 5",
         [](qv_vornixresfile& f) { f.setError(4, "getObservedMass", 7, 5); }},
        {5, true, "Missing entry. In function getObservedCharge, requesting key qexp3",
         [](qv_vornixresfile& f) { f.setError(5, "getObservedCharge", std::string("qexp3")); }},
        {8, true, "Could not parse start for accession P1 from peptide string for q:2, p:3",
         [](qv_vornixresfile& f) { f.setError(8, "start", "P1", 2, 3); }},
        {13, true, "Failed to find [HEADER] section in file", [](qv_vornixresfile& f) { f.setError(13, "[HEADER]"); }},
        {15, false, "Malformed error tolerant value: [x] in file", [](qv_vornixresfile& f) { f.setError(15, "x"); }},
        {19, false, "Possible duplicate accession string (P1)", [](qv_vornixresfile& f) { f.setError(19, "P1"); }},
        {20, true, "Call getNumberOfUnassigned or getUnassigned before createUnassignedList",
         [](qv_vornixresfile& f) { f.setError(20); }},
        {24, false, "Duplicate key (tol) in section [PARAMETERS]",
         [](qv_vornixresfile& f) { f.setError(24, "tol", "[PARAMETERS]"); }},
        {25, true, "Unsupported results file (Version 1.01). Parser requires 1.02 or later",
         [](qv_vornixresfile& f) { f.setError(25, "1.01"); }},
        {28, false, "Invalid number of queries in results file (5) - truncated to (2)",
         [](qv_vornixresfile& f) { f.setError(28, 5, 2); }},
        {29, false, "Malformed terminal residue string or not enough members: [] in file",
         [](qv_vornixresfile& f) { f.setError(29, ""); }},
        {30, true, "Invalid results file format - missing or corrupt headers",
         [](qv_vornixresfile& f) { f.setError(30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh list for each row keeps the count at exactly 1 and lets isValid() depend on this
        // code alone.
        auto f = emptyList();
        c.record(*f);
        ASSERT_EQ(f->getNumberOfErrors(), 1);
        EXPECT_EQ(f->getLastError(), c.code);
        EXPECT_EQ(f->getLastErrorString(), c.expected);
        EXPECT_EQ(f->isValid(), !c.fatal);
    }
}

TEST(ResfileErrors, OnlyTheNineWarningCodesLeaveTheListValid) {
    for (int code = 1; code <= 30; ++code) {
        auto f = emptyList();
        // The same four arguments go to every code, whether or not its text has places for them;
        // only the effect on validity is checked here.
        f->setError(code, "a", 1, 2, 3);
        // A code that changes between warning and fatal has to be changed in this list too, since
        // each code from 1 to 30 is compared with it.
        const bool warning = code == 15 || code == 17 || code == 18 || code == 19 || code == 24 || code == 26 ||
                             code == 27 || code == 28 || code == 29;
        EXPECT_EQ(f->isValid(), warning) << code;
    }
}

TEST(ResfileErrors, RepeatsOfOneCodeFoldIntoTheSecondEntry) {
    auto f = emptyList();
    // The last argument differs in each call, so the texts below show which call an entry came
    // from.
    f->setError(28, 5, 1);
    f->setError(28, 5, 2);
    f->setError(28, 5, 3);
    ASSERT_EQ(f->getNumberOfErrors(), 2);
    EXPECT_EQ(f->getErrorString(1), "Invalid number of queries in results file (5) - truncated to (1)");
    // The second entry keeps its own arguments (2) and the third call's 3 is lost. The number
    // counts the second entry and what folded into it, not the first: three calls give "2 times",
    // a fourth gives "3 times".
    EXPECT_EQ(f->getErrorString(2),
              "Invalid number of queries in results file (5) - truncated to (2) (Error repeated 2 times)");
    f->setError(28, 5, 4);
    EXPECT_EQ(f->getNumberOfErrors(), 2);
    EXPECT_EQ(f->getLastErrorString(),
              "Invalid number of queries in results file (5) - truncated to (2) (Error repeated 3 times)");
    // Another code in between starts the count afresh.
    f->setError(24, "k", "s");
    // These two become entries 4 and 5 after the code 24 entry. They are a new first and second,
    // so neither folds into entry 2 nor carries a repeat count.
    f->setError(28, 1, 1);
    f->setError(28, 1, 1);
    EXPECT_EQ(f->getNumberOfErrors(), 5);
    // Index -1 stands for the last entry.
    EXPECT_EQ(f->getErrorNumber(-1), 28);
    EXPECT_EQ(f->getLastErrorString().find("repeated"), std::string::npos);
    EXPECT_TRUE(f->isValid());
}

TEST(ResfileErrors, UnknownCodesAndMissingEntries) {
    auto f = emptyList();
    // Zero can mean "no error" because code 0 is itself never recorded, as the calls below show.
    EXPECT_EQ(f->getLastError(), 0);
    EXPECT_EQ(f->getLastErrorString(), "");
    EXPECT_TRUE(f->isValid());
    f->setError(0);
    f->setError(31);
    f->setError(-4);
    EXPECT_EQ(f->getNumberOfErrors(), 0);
    f->setError(24, "k", "s");
    // With one entry in the list, only 1 and -1 could name it; these indexes fall outside and give
    // 0 and an empty text instead of failing.
    for (int n : {0, 2, -2, 100}) {
        EXPECT_EQ(f->getErrorNumber(n), 0) << n;
        EXPECT_EQ(f->getErrorString(n), "") << n;
    }
    // The code 24 entry left the list valid, so it is this fatal code that turns it invalid, and
    // clearing undoes that along with the entries.
    f->setError(3);
    EXPECT_FALSE(f->isValid());
    f->clearAllErrors();
    EXPECT_TRUE(f->isValid());
    EXPECT_EQ(f->getNumberOfErrors(), 0);
}

TEST(ResfileErrors, ArgumentsOfTheWrongKindOrMissingNeverReadPastTheArguments) {
    auto f = emptyList();
    f->setError(4);  // no arguments at all
    // A place without an argument is left empty while the fixed words around it stay.
    EXPECT_EQ(f->getLastErrorString(), "Query out of range. In function . Request query , num queries: ");
    f->clearAllErrors();
    f->setError(4, 12, "x", std::string("y"));  // number for %s, texts for %d
    // Each argument is written according to its own type, not the one the text asks for, so 12
    // appears as digits and "x" as it is.
    EXPECT_EQ(f->getLastErrorString(), "Query out of range. In function 12. Request query x, num queries: y");
    f->clearAllErrors();
    // A typed null pointer is needed to reach the text argument; it is written as "(null)".
    const char* nothing = nullptr;
    f->setError(23, nothing);
    EXPECT_EQ(f->getLastErrorString(), "Failed to open the unigene file (null)");
    f->clearAllErrors();
    f->setError(23, std::string(5000, 'x'));
    // The limit is on the finished message, fixed words included, so a long argument is cut rather
    // than stored whole.
    EXPECT_EQ(f->getLastErrorString().size(), 2047u);
}
