// Search parameters: typed getters of the parameters and masses sections,
// user parameters and the error-tolerant parent search's file name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>

#include "encrypt.h"
#include "link_number_table.h"
#include "qv_searchparams.h"
#include "search_file_fixture.h"

using quelto_varnhal::qv_searchparams;
using quelto_varnhal::qv_vornixresfile;
using qvtest::ResultsSection;

namespace {

// Checks the typed getters of qv_searchparams against small results files written to the scratch
// tree. A test calls openWith with the parameter and mass lines it needs, which opens a new file
// and builds a new qv_searchparams on it, and then compares what params() returns. Tables of keys
// and member pointers drive the plain getters, while flags, user fields, residue masses,
// modifications and the parent file name are checked case by case. The tests of scrambled numbers
// make their input with encryptNumber and expect it to be undone.
class SearchParamsTest : public qvtest::SearchFileTest {
protected:
    // Opens a file whose parameters section holds `parameters` and whose
    // masses section holds `masses`.
    void openWith(const std::vector<std::string>& parameters, const std::vector<std::string>& masses = {}) {
        file_ = open({ResultsSection{"PARAMETERS", parameters}, ResultsSection{"MASSES", masses},
                      ResultsSection{"HEADER", {"queries=0"}}});
        // ASSERT_TRUE can stand only in a function returning void, so openWith leaves its results
        // in file_ and params_ instead of returning them.
        ASSERT_TRUE(file_->isValid()) << file_->getLastErrorString();
        params_.reset(new qv_searchparams(*file_));
    }
    // Dereferences params_, so openWith must have run first.
    const qv_searchparams& params() const { return *params_; }

    // Declared before params_, so it is destroyed after it: params_ is built on *file_.
    std::unique_ptr<qv_vornixresfile> file_;
    std::unique_ptr<qv_searchparams> params_;
};

// Pairs a key with a pointer to the member function that reads it, so one loop can write the lines
// and another can call the getters.
struct TextGetter {
    const char* key;
    std::string (qv_searchparams::*get)() const;
};

// Key and getter share a name except for FILE, which getFILENAME reads.
const TextGetter textGetters[] = {
    {"COM", &qv_searchparams::getCOM},
    {"TOLU", &qv_searchparams::getTOLU},
    {"ITOLU", &qv_searchparams::getITOLU},
    {"DB", &qv_searchparams::getDB},
    {"MODS", &qv_searchparams::getMODS},
    {"MASS", &qv_searchparams::getMASS},
    {"CLE", &qv_searchparams::getCLE},
    {"FILE", &qv_searchparams::getFILENAME},
    {"QUE", &qv_searchparams::getQUE},
    {"SEARCH", &qv_searchparams::getSEARCH},
    {"USERNAME", &qv_searchparams::getUSERNAME},
    {"USEREMAIL", &qv_searchparams::getUSEREMAIL},
    {"CHARGE", &qv_searchparams::getCHARGE},
    {"INTERMEDIATE", &qv_searchparams::getINTERMEDIATE},
    {"FORMAT", &qv_searchparams::getFORMAT},
    {"FORMVER", &qv_searchparams::getFORMVER},
    {"IT_MODS", &qv_searchparams::getIT_MODS},
    {"TAXONOMY", &qv_searchparams::getTAXONOMY},
    {"REPTYPE", &qv_searchparams::getREPTYPE},
    {"ACCESSION", &qv_searchparams::getACCESSION},
    {"INSTRUMENT", &qv_searchparams::getINSTRUMENT},
    {"RULES", &qv_searchparams::getRULES},
};

struct IntGetter {
    const char* key;
    int (qv_searchparams::*get)() const;
};

// A missing key gives -1 here, not 0, so it can be told from a stored 0.
const IntGetter intGetters[] = {
    {"SUBCLUSTER", &qv_searchparams::getSUBCLUSTER},
    {"REPORT", &qv_searchparams::getREPORT},
    {"USERID", &qv_searchparams::getUSERID},
    {"PFA", &qv_searchparams::getPFA},
    {"SEG", &qv_searchparams::getSEG},
};

struct DoubleGetter {
    const char* key;
    double (qv_searchparams::*get)() const;
};

const DoubleGetter parameterDoubles[] = {
    {"PRECURSOR", &qv_searchparams::getPRECURSOR},
    {"ITOL", &qv_searchparams::getITOL},
    {"TOL", &qv_searchparams::getTOL},
};

// These keys go into the masses section, unlike parameterDoubles, so they need a table and a loop
// of their own.
const DoubleGetter massDoubles[] = {
    {"Electron", &qv_searchparams::getElectronMass}, {"Nitrogen", &qv_searchparams::getNitrogenMass},
    {"Carbon", &qv_searchparams::getCarbonMass},     {"Oxygen", &qv_searchparams::getOxygenMass},
    {"Hydrogen", &qv_searchparams::getHydrogenMass}, {"N_term", &qv_searchparams::getNTermMass},
    {"C_term", &qv_searchparams::getCTermMass},
};

TEST_F(SearchParamsTest, EachGetterReadsItsOwnKeyAndGivesItsMissingValueWithout) {
    // Every key gets a value of its own, so a getter reading a wrong key shows.
    std::vector<std::string> parameters;
    std::vector<std::string> masses;
    // Runs on through the three numeric tables, so no two numbers are equal: the integers are 10
    // to 14, then PRECURSOR is 5.5, ITOL 6.5 and TOL 7.5, and the masses go from 8.25 for Electron
    // to 14.25 for C_term.
    int n = 0;
    for (const TextGetter& g : textGetters) parameters.push_back(std::string(g.key) + "=text of " + g.key);
    // The trailing x makes values such as 10x: the getter must take the leading digits and ignore
    // the rest.
    for (const IntGetter& g : intGetters)
        parameters.push_back(std::string(g.key) + "=" + std::to_string(10 + n++) + "x");
    for (const DoubleGetter& g : parameterDoubles)
        parameters.push_back(std::string(g.key) + "=" + std::to_string(n++) + ".5");
    for (const DoubleGetter& g : massDoubles) masses.push_back(std::string(g.key) + "=" + std::to_string(n++) + ".25");
    openWith(parameters, masses);

    // Counting starts again, so these loops must visit the tables in the same order as the ones
    // that wrote the lines.
    n = 0;
    for (const TextGetter& g : textGetters) EXPECT_EQ((params().*g.get)(), std::string("text of ") + g.key) << g.key;
    for (const IntGetter& g : intGetters) EXPECT_EQ((params().*g.get)(), 10 + n++) << g.key;
    for (const DoubleGetter& g : parameterDoubles) EXPECT_DOUBLE_EQ((params().*g.get)(), n++ + 0.5) << g.key;
    for (const DoubleGetter& g : massDoubles) EXPECT_DOUBLE_EQ((params().*g.get)(), n++ + 0.25) << g.key;

    // The second file has both sections but none of the keys, which brings out the value for a
    // missing key: empty text, -1 or 0.0.
    openWith({});
    for (const TextGetter& g : textGetters) EXPECT_EQ((params().*g.get)(), "") << g.key;
    for (const IntGetter& g : intGetters) EXPECT_EQ((params().*g.get)(), -1) << g.key;
    for (const DoubleGetter& g : parameterDoubles) EXPECT_EQ((params().*g.get)(), 0.0) << g.key;
    for (const DoubleGetter& g : massDoubles) EXPECT_EQ((params().*g.get)(), 0.0) << g.key;
    // A missing key is an ordinary case and must not be recorded as an error of the file.
    EXPECT_EQ(file_->getNumberOfErrors(), 0);
}

TEST_F(SearchParamsTest, KeysAreFoundWithoutRegardToCase) {
    openWith({"reptype=peptide", "Com=my search"}, {"n_TERM=1.007825"});
    EXPECT_EQ(params().getREPTYPE(), "peptide");
    EXPECT_EQ(params().getCOM(), "my search");
    EXPECT_DOUBLE_EQ(params().getNTermMass(), 1.007825);
    // The results file's own parameters object reads the same file.
    ASSERT_NE(file_->getSearchParams(), nullptr);
    EXPECT_EQ(file_->getSearchParams()->getREPTYPE(), "peptide");
}

// The two kinds of flag are read differently. OVERVIEW and ICAT compare the whole value with ON in
// either case, so a trailing blank or a longer word turns them off. ERRORTOLERANT goes by the
// leading number, which must be 1: 1x and 01 count, 2 and ON do not.
TEST_F(SearchParamsTest, OnFlagsAndTheErrorTolerantFlag) {
    struct Case {
        const char* value;  // null: the key is missing
        bool on;
        bool errorTolerant;
    } cases[] = {
        {"ON", true, false},   {"on", true, false},   {"On", true, false}, {"ON ", false, false},
        {"ONE", false, false}, {"OFF", false, false}, {"1", false, true},  {"1x", false, true},
        {"2", false, false},   {"01", false, true},   {"", false, false},  {nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        std::vector<std::string> lines;
        // A null value writes no lines at all, which keeps a missing key apart from the empty
        // value in the case before it.
        if (c.value)
            lines = {std::string("OVERVIEW=") + c.value, std::string("ICAT=") + c.value,
                     std::string("ERRORTOLERANT=") + c.value};
        openWith(lines);
        EXPECT_EQ(params().getOVERVIEW(), c.on);
        EXPECT_EQ(params().getICAT(), c.on);
        EXPECT_EQ(params().getERRORTOLERANT(), c.errorTolerant);
    }
}

// The number is padded to two digits to form the key: 3 looks up USER03, so USER3 is not found,
// while 100 needs no padding and looks up USER100.
TEST_F(SearchParamsTest, UserFieldsHaveAtLeastTwoDigits) {
    openWith({"USER03=three", "USER12=twelve", "USER3=not this", "USER100=hundred"});
    EXPECT_EQ(params().getUSERField(3), "three");
    EXPECT_EQ(params().getUSERField(12), "twelve");
    EXPECT_EQ(params().getUSERField(100), "hundred");
    EXPECT_EQ(params().getUSERField(4), "");
}

TEST_F(SearchParamsTest, ResidueMassesOnlyForUpperCaseLetters) {
    openWith({}, {"A=71.037114", "C=103.009185", "Z=128.5", "1=9.0", "a_x=1"});
    struct Case {
        char residue;
        double mass;
    } cases[] = {
        {'A', 71.037114}, {'C', 103.009185}, {'Z', 128.5}, {'B', 0.0}, {'c', 0.0},
        {'a', 0.0},       {'1', 0.0},        {'\0', 0.0},  {'[', 0.0}, {'@', 0.0},
    };
    // The residue is printed as its code, since '\0' would not be readable in a failure message.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(params().getResidueMass(c.residue), c.mass) << int(c.residue);
}

TEST_F(SearchParamsTest, VariableModificationsSplitAtTheFirstComma) {
    openWith({}, {"delta1=15.994915,Oxidation (M)", "delta2=42.010565", "delta3=,Nameless",
                  "delta4=79.966331,Phospho (ST),extra", "delta10=-17.026549,Gln->pyro-Glu (N-term Q)",
                  "NeutralLoss1=97.976896", "NeutralLoss2=0"});
    // The index goes into the key without padding, so 1 reads delta1 and 10 reads delta10. Index 2
    // gives 0.0 although its value is a valid number, because without a comma neither part is
    // taken. The neutral loss has its own key, NeutralLoss1 for index 1, and is 0.0 when that is
    // missing.
    struct Case {
        int i;
        double delta;
        const char* name;
        double neutralLoss;
    } cases[] = {
        {1, 15.994915, "Oxidation (M)", 97.976896},
        {2, 0.0, "", 0.0},                          // no comma
        {3, 0.0, "Nameless", 0.0},                  // nothing in front of the comma
        {4, 79.966331, "Phospho (ST),extra", 0.0},  // only the first comma splits
        {10, -17.026549, "Gln->pyro-Glu (N-term Q)", 0.0},
        {5, 0.0, "", 0.0},  // missing
        {0, 0.0, "", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_DOUBLE_EQ(params().getVarModsDelta(c.i), c.delta);
        EXPECT_EQ(params().getVarModsName(c.i), c.name);
        EXPECT_DOUBLE_EQ(params().getVarModsNeutralLoss(c.i), c.neutralLoss);
    }
}

// German writes the decimal point as a comma, so a conversion that follows the locale would stop
// at the point and give 15 for 15.994915.
TEST_F(SearchParamsTest, ModificationDeltasDoNotDependOnTheProcessLocale) {
    if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    openWith({}, {"delta1=15.994915,Oxidation (M)"});
    EXPECT_DOUBLE_EQ(params().getVarModsDelta(1), 15.994915);
    // The locale belongs to the whole process and would reach later tests. The check above is an
    // EXPECT, so this line also runs when the comparison fails.
    setlocale(LC_ALL, "C");
}

// Keys that start with an underscore are listed, sorted without regard to case: by byte value _B
// would come before _a. The value of _c keeps its second equals sign, since the first one ends the
// key.
TEST_F(SearchParamsTest, UserParametersAreListedInKeyOrder) {
    openWith({"_B=two", "COM=not listed", "_a=one", "ZZ=not listed", "USER01=not listed", "_c=with=equals"});
    EXPECT_EQ(params().getAllUSERParams(), "_a=one\n_B=two\n_c=with=equals\n");

    openWith({"COM=nothing underscored"});
    EXPECT_EQ(params().getAllUSERParams(), "");
}

TEST_F(SearchParamsTest, DescramblingInvertsTheLinkNumberScrambler) {
    openWith({});
    // The numbers cover one digit up to ten, the longest length accepted, and leading zeros, which
    // a conversion through an integer would lose.
    for (const char* number : {"0", "981234", "0123456789", "9999999999", "0000000000"}) {
        SCOPED_TRACE(number);
        const char* scrambled = encryptNumber(number);
        ASSERT_NE(scrambled, nullptr);
        const std::string text = scrambled;
        EXPECT_NE(text, number);
        EXPECT_EQ(params().decryptNumber(text), number);
    }
    EXPECT_EQ(params().decryptNumber(""), "");
    EXPECT_EQ(params().decryptNumber("123"), "");  // digits are in no row
    // More than 10 characters.
    const std::string eleven = std::string(encryptNumber("0123456789")) + "Q";
    // A text that is too long is refused as a whole; its first ten characters alone would
    // descramble to 0123456789.
    EXPECT_EQ(params().decryptNumber(eleven), "");
    // A character of row 0 that row 1 does not hold, put at place 1.
    using kelvrida_internal::linkNumberTable;
    // Each place of a number has its own row in the table, so a character that is valid at place 0
    // can be invalid at place 1.
    for (char c : std::string(linkNumberTable[0])) {
        if (strchr(linkNumberTable[1], c) != nullptr) continue;
        // The single digit 5 scrambles to one valid character, which puts c at place 1 and leaves
        // it as the only reason for the empty result.
        const std::string wrongPlace = std::string(encryptNumber("5")) + c;
        EXPECT_EQ(params().decryptNumber(wrongPlace), "") << wrongPlace;
        break;
    }
}

TEST_F(SearchParamsTest, ErrorTolerantParentNameIsUnscrambledOnlyOnAWebServer) {
    const std::string scrambled = encryptNumber("20261217");
    const std::string tooLong = std::string(encryptNumber("0123456789")) + "Q";
    // What is unscrambled is the last path component without a leading F and a trailing .dat, both
    // of which may be absent. If that part does not descramble, as with .x left in it, eleven
    // characters, plain digits or nothing, the stored name comes back unchanged.
    struct Case {
        std::string stored;
        std::string withWebScripts;
    } cases[] = {
        {"../data/20261217/F" + scrambled + ".dat", "../data/20261217/F20261217.dat"},
        {"F" + scrambled + ".dat", "F20261217.dat"},
        {"../data/F" + scrambled, "../data/F20261217"},
        {"../data/" + scrambled + ".dat", "../data/20261217.dat"},
        {"../data/F" + scrambled + ".x.dat", "../data/F" + scrambled + ".x.dat"},
        {"../data/F20261217.dat", "../data/F20261217.dat"},  // plain digits stay
        {"../data/F" + tooLong + ".dat", "../data/F" + tooLong + ".dat"},
        {"../data/F.dat", "../data/F.dat"},
        {"../data/", "../data/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        tree().write("bin/www.pl", "");
        openWith({"_errortolerantsearchparent=" + c.stored});
        EXPECT_EQ(params().getErrTolParentFilename(), c.withWebScripts);
        ASSERT_EQ(unlink("www.pl"), 0);
        // The same params object now gives the stored name, so the script is looked for on each
        // call and not once at construction.
        EXPECT_EQ(params().getErrTolParentFilename(), c.stored);
    }
    openWith({});
    EXPECT_EQ(params().getErrTolParentFilename(), "");
}

}  // namespace
