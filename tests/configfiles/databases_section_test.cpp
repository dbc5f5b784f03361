// The Databases section: database lines, inactive databases, comment blocks
// and write-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_databases.h"
#include "qv_datfile.h"
#include "error_list.h"
#include "section_io.h"

using quelto_varnhal::qv_databaseoptions;
using quelto_varnhal::qv_databases;
using quelto_varnhal::qv_datfile;

namespace {

// The body starts behind the line with the section name, as get_db_info expects it, and needs its
// own "end" line.
void readDatabases(qv_datfile& dat, const std::string& body) {
    dat.setFileName("test.dat");
    qvtest::readSection(body, [&](void* s) { dat.get_db_info(s); });
}

// The result begins with the line "Databases", so it cannot go back into readDatabases as it
// stands.
std::string writeDatabases(qv_datfile& dat) {
    return qvtest::writeSection([&](void* f) { dat.save_db_info(f); });
}

// Reads, writes, reads the written text again and writes it again: the
// second save must equal the first.
std::string saveTwiceAndCompare(const std::string& body) {
    qv_datfile first;
    readDatabases(first, body);
    const std::string once = writeDatabases(first);
    const std::string prefix = "Databases\n";
    // The ten characters checked here are cut off below, so that the second read starts at the
    // same place as the first.
    EXPECT_EQ(once.compare(0, prefix.size(), prefix), 0);
    qv_datfile second;
    readDatabases(second, once.substr(prefix.size()));
    EXPECT_EQ(writeDatabases(second), once);
    return once;
}

// A database line and what its fields must read as. The 14 fields are name, path, type, two
// numbers that are not checked here, memory mapping, the BLAST switch, threads, memory lock, local
// reference file and four rule numbers.
struct FieldCase {
    const char* line;
    bool active;
    const char* name;
    const char* path;
    // AA in either case gives 0; the other types in the table, NA and X, give 1.
    int type;
    // Field 6 has to be exactly 1: the N1 row has a 2 there and expects false.
    bool memoryMap;
    // The reverse of field 7: a 1 there gives false, a 0 gives true.
    bool blast;
    int threads;
    bool lockMemory;
    bool localRef;
    // The taxonomy rule is the one rule number that may be left out; a line with 13 fields reads
    // as -1 there.
    int accessionRule, descriptionRule, refRule, taxonomyRule;
};

const FieldCase kFieldCases[] = {
    {"DB1 /data/db1.fasta AA 0 0 1 1 2 0 0 1 2 3 4", true, "DB1", "/data/db1.fasta", 0, true, false, 2, false, false, 1,
     2, 3, 4},
    {"DB1 /data/db1.fasta AA 0 0 1 1 2 0 0 1 2 3", true, "DB1", "/data/db1.fasta", 0, true, false, 2, false, false, 1,
     2, 3, -1},
    // Field 7 of 0: BLAST index files, no local reference file, no taxonomy rule.
    {"Nr\t/d/nr.fasta\tAA\t0\t0\t0\t0\t4\t1\t1\t5\t6\t7\t4", true, "Nr", "/d/nr.fasta", 0, false, true, 4, true, false,
     5, 6, 7, -1},
    {"N1 p NA 0 0 2 1 1 0 1 1 1 1 0", true, "N1", "p", 1, false, false, 1, false, true, 1, 1, 1, 0},
    {"N2 p X 0 0 1 1 1 0 0 1 1 1", true, "N2", "p", 1, true, false, 1, false, false, 1, 1, 1, -1},
    {"N3 p aa 0 0 1 1 1 0 0 1 1 1", true, "N3", "p", 0, true, false, 1, false, false, 1, 1, 1, -1},
    {"#N4 p AA 0 0 1 1 1 0 0 1 1 1 2 anything after the fields", false, "N4", "p", 0, true, false, 1, false, false, 1,
     1, 1, 2},
    // Numbers too large for an int saturate instead of overflowing.
    {"Big p AA 0 0 1 1 99999999999999999999 0 0 1 1 1 -99999999999", true, "Big", "p", 0, true, false, 2147483647,
     false, false, 1, 1, 1, -2147483647 - 1},
};

}  // namespace

TEST(DatabasesSection, ReadsTheFieldsOfDatabaseLines) {
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(c.line);
        qv_datfile dat;
        readDatabases(dat, std::string(c.line) + "\nend\n");
        EXPECT_TRUE(qvtest::errorCodes(dat).empty());
        const qv_databases* dbs = dat.getDatabases();
        // Stops the test if nothing was stored, since getDatabase answers null for an index
        // outside the list and db is used below.
        ASSERT_EQ(dbs->getNumberOfDatabases(), 1);
        const qv_databaseoptions* db = dbs->getDatabase(0);
        EXPECT_EQ(db->isActive(), c.active);
        EXPECT_EQ(db->getName(), c.name);
        EXPECT_EQ(db->getPath(), c.path);
        EXPECT_EQ(db->getDBType(), c.type);
        EXPECT_EQ(db->isMemoryMapFiles(), c.memoryMap);
        EXPECT_EQ(db->isBlastIndexFiles(), c.blast);
        EXPECT_EQ(db->getNumberOfThreads(), c.threads);
        EXPECT_EQ(db->isLockMemory(), c.lockMemory);
        EXPECT_EQ(db->isLocalRefFile(), c.localRef);
        EXPECT_EQ(db->getAccessionParseRuleIndex(), c.accessionRule);
        EXPECT_EQ(db->getDescriptionParseRuleIndex(), c.descriptionRule);
        EXPECT_EQ(db->getAccessionRefParseRuleIndex(), c.refRule);
        EXPECT_EQ(db->getTaxonomyParseRuleIndex(), c.taxonomyRule);
    }
}

TEST(DatabasesSection, ActiveLineWithTooFewFieldsIsReportedAndDropped) {
    struct Case {
        const char* line;
        const char* nameInMessage;
    } cases[] = {
        {"Short /p AA", "Short"},
        {"Num /p AA 0 0 1 1 x 0 0 1 1 1", "Num"},
        // The name is cut at 19 characters and the rest read as the path,
        // so every later field shifts and a number is missing.
        {"ABCDEFGHIJKLMNOPQRSTUVW /p AA 0 0 1 1 1 0 0 1 1 1", "ABCDEFGHIJKLMNOPQRS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        qv_datfile dat;
        // The comment before and the complete database after the bad line show that nothing but
        // the bad line is lost.
        readDatabases(dat, std::string("#note\n") + c.line + "\nOK p AA 0 0 1 1 1 0 0 1 1 1\nend\n");
        ASSERT_EQ(qvtest::errorCodes(dat), std::vector<int>{1541});
        // The " doesn't" right behind the name fixes where the name ends: an uncut long name would
        // have a T after the S.
        EXPECT_NE(qvtest::errorText(dat, 1).find(std::string("database ") + c.nameInMessage + " doesn't"),
                  std::string::npos);
        // Code 1541 is recorded, yet the configuration still counts as valid.
        EXPECT_TRUE(dat.isValid());
        // The dropped line is gone; the comment in front of it goes with the next database.
        EXPECT_EQ(writeDatabases(dat), "Databases\n#note\nOK p AA 0 0 1 1 1 0 0 1 1 1\nend\n");
    }
}

TEST(DatabasesSection, CommentsAndBlankLinesKeepTheirPlaces) {
    const std::string body =
        "\n"  // blank right after the name line: dropped
        "## header comment\n"
        "#A\n"
        "\n"  // blank inside a comment block: kept
        "#B\n"
        "#\n"  // lone '#' after a comment: an empty line
        "   \n"
        "DB1 /d/1 AA 0 0 1 1 1 0 0 1 1 1\n"
        "\n"   // blank right after a database: dropped
        "#\n"  // lone '#' not after a comment: dropped
        "# this is a note\n"
        "#DB2 /d/2 AA 0 0 1 1 1 0 0 1 1 1 -1\n"
        "# trailing comment\n"
        "END of the section is not an end\n"  // "end" is compared with case
        "end\n"
        "DB3 after the end\n";
    qv_datfile dat;
    readDatabases(dat, body);
    // "END" in capitals is taken for an active database: END is the name, "of" the path, "the" the
    // type, and "section" stands where a number is needed.
    EXPECT_EQ(qvtest::errorCodes(dat), std::vector<int>{1541});  // the "END ..." line
    // The line of three blanks comes back empty. The inactive DB2 is written with "# " in front,
    // although it was read with '#' alone. Nothing behind "end" was read.
    EXPECT_EQ(writeDatabases(dat),
              "Databases\n"
              "## header comment\n#A\n\n#B\n\n\n"
              "DB1 /d/1 AA 0 0 1 1 1 0 0 1 1 1\n"
              "# this is a note\n"
              "# DB2 /d/2 AA 0 0 1 1 1 0 0 1 1 1 -1\n"
              "# trailing comment\n"
              "end\n");
}

TEST(DatabasesSection, InactiveDatabaseLineStaysTheSameOverRepeatedSaves) {
    // '#' followed by nothing, a blank, a tab or two blanks is written back as "# ". If the blanks
    // stayed part of the line text, the line would grow with each save.
    const char* bodies[] = {
        "#DB1 /d/1 AA 0 0 1 1 1 0 0 1 1 1\nend\n",
        "# DB1 /d/1 AA 0 0 1 1 1 0 0 1 1 1\nend\n",
        "#\tDB1\t/d/1\tAA\t0\t0\t1\t1\t1\t0\t0\t1\t1\t1\t\nend\n",
        "#  DB1 /d/1 AA 0 0 1 1 1 0 0 1 1 1\r\nend\r\n",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const std::string once = saveTwiceAndCompare(body);
        qv_datfile dat;
        readDatabases(dat, body);
        const qv_databaseoptions* db = dat.getDatabases()->getDatabase(0);
        ASSERT_NE(db, nullptr);
        EXPECT_FALSE(db->isActive());
        EXPECT_EQ(db->getName(), "DB1");
        EXPECT_EQ(once, "Databases\n# " + db->getStringValue() + "\nend\n");
    }
    // The comparison in the loop takes its expected text from the object itself, so one line is
    // also checked against literal text, without the '#'.
    qv_datfile dat;
    readDatabases(dat, bodies[0]);
    EXPECT_EQ(dat.getDatabases()->getDatabase(0)->getStringValue(), "DB1 /d/1 AA 0 0 1 1 1 0 0 1 1 1");
}

TEST(DatabasesSection, LinesBeyondTheLimitAreKeptWithAWarning) {
    std::string body = "#first\n";
    // D0 to D63 fill the 64 places. D64 is an active line and #D65 an inactive one, and both are
    // turned away, so inactive databases count towards the limit too.
    for (int i = 0; i < 66; ++i) body += (i == 65 ? "#D" : "D") + std::to_string(i) + " /d AA 0 0 1 1 1 0 0 1 1 1\n";
    body += "end\n";
    qv_datfile dat;
    readDatabases(dat, body);
    EXPECT_EQ(dat.getDatabases()->getNumberOfDatabases(), 64);
    // One warning for each of the two lines that did not fit.
    EXPECT_EQ(qvtest::errorCodes(dat), (std::vector<int>{1561, 1561}));
    EXPECT_NE(qvtest::errorText(dat, 1).find("starting with: D64 /d AA"), std::string::npos);
    EXPECT_TRUE(dat.isValid());
    // A line beyond the limit is kept as text and is not a database, so a search does not find it.
    EXPECT_EQ(dat.getDatabases()->findDatabase("D64"), -1);
    // Written back, in their places after the last database, as they were read.
    const std::string once = saveTwiceAndCompare(body);
    // "#D65" comes back without the blank that an inactive database gets, because it is written as
    // the text that was read.
    EXPECT_EQ(once, "Databases\n" + body);
}

TEST(DatabasesSection, FindDatabaseSeesOnlyActiveDatabasesByExactName) {
    qv_datfile dat;
    readDatabases(dat,
                  "#Off /d AA 0 0 1 1 1 0 0 1 1 1\n"
                  "Mixed /d AA 0 0 1 1 1 0 0 1 1 1\n"
                  "Off /d AA 0 0 1 1 1 0 0 1 1 1\nend\n");
    const qv_databases* dbs = dat.getDatabases();
    // The inactive "Off" at index 0 is passed over, but it still counts in the index: the active
    // one is number 2.
    EXPECT_EQ(dbs->findDatabase("Off"), 2);
    EXPECT_EQ(dbs->findDatabase("Mixed"), 1);
    EXPECT_EQ(dbs->findDatabase("mixed"), -1);
    EXPECT_EQ(dbs->findDatabase(""), -1);
    EXPECT_EQ(dbs->findDatabase(nullptr), -1);
    EXPECT_EQ(dbs->getDatabase(3), nullptr);
}

TEST(DatabasesSection, SettersRebuildTheLineText) {
    qv_datfile dat;
    // Nr has 0 in field 7, so BLAST index files are on; its local reference 1 and taxonomy rule 9
    // are then ignored.
    readDatabases(dat, "Nr  /d/nr   AA 0 0 1 0 1 0 1 1 2 3 9\n#Off /d AA 0 0 1 1 1 0 0 1 1 1\nend\n");
    qv_databaseoptions* nr = dat.getDatabases()->getDatabase(0);
    EXPECT_EQ(nr->getStringValue(), "Nr  /d/nr   AA 0 0 1 0 1 0 1 1 2 3 9");
    nr->setNumberOfThreads(4);
    // Any spacing of the line as read is gone, since the text is put together from the values with
    // a tab after each one. The ignored fields appear as they were understood: the 1 became 0 and
    // the 9 became -1.
    EXPECT_EQ(nr->getStringValue(), "Nr\t/d/nr\tAA\t0\t0\t1\t0\t4\t0\t0\t1\t2\t3\t-1\t");
    // Field 7 turns into 1, but the local reference and taxonomy numbers dropped at reading do not
    // come back.
    nr->setBlastIndexFiles(false);
    nr->setDBType(1);
    EXPECT_EQ(nr->getStringValue(), "Nr\t/d/nr\tNA\t0\t0\t1\t1\t4\t0\t0\t1\t2\t3\t-1\t");
    // setActive changes only the flag: the line is written with or without "# ".
    qv_databaseoptions* off = dat.getDatabases()->getDatabase(1);
    off->setActive(true);
    nr->setActive(false);
    EXPECT_EQ(writeDatabases(dat),
              "Databases\n# Nr\t/d/nr\tNA\t0\t0\t1\t1\t4\t0\t0\t1\t2\t3\t-1\t\n"
              "Off /d AA 0 0 1 1 1 0 0 1 1 1\nend\n");
    qv_databaseoptions empty;
    // A path without a name gives no line text. With a name and no path, as for the appended
    // database in the next test, there is a text.
    empty.setPath("/x");
    EXPECT_EQ(empty.getStringValue(), "");
}

TEST(DatabasesSection, CopiesWriteTheSameLinesAndOwnTheirEntries) {
    qv_datfile dat;
    readDatabases(dat, "#c1\nA /a AA 0 0 1 1 1 0 0 1 1 1\n#B /b AA 0 0 1 1 1 0 0 1 1 1\n#tail\nend\n");
    const std::string original = writeDatabases(dat);

    qv_databases copy(*dat.getDatabases());
    qv_datfile other;
    other.setDatabases(&copy);
    EXPECT_EQ(writeDatabases(other), original);

    // Changing the copy must not reach the original, so the two cannot share their entries.
    copy.getDatabase(0)->setName("Changed");
    EXPECT_EQ(dat.getDatabases()->getDatabase(0)->getName(), "A");
    // Assignment replaces the entries, which undoes the name changed above.
    copy = *dat.getDatabases();
    EXPECT_EQ(copy.getDatabase(0)->getName(), "A");

    // Appended databases get no comment block and are written after the blocks.
    qv_databaseoptions extra;
    extra.setActive(true);
    // Setting the name builds the line from the defaults: empty path, type AA, memory mapping on,
    // no BLAST files, one thread and rule numbers 0.
    extra.setName("X");
    copy.appendDatabase(&extra);
    other.setDatabases(&copy);
    EXPECT_EQ(writeDatabases(other),
              "Databases\n#c1\nA /a AA 0 0 1 1 1 0 0 1 1 1\n# B /b AA 0 0 1 1 1 0 0 1 1 1\n#tail\n"
              "X\t\tAA\t0\t0\t1\t1\t1\t0\t0\t0\t0\t0\t0\t\nend\n");
    copy.defaultValues();
    EXPECT_FALSE(copy.isSectionAvailable());
    EXPECT_EQ(copy.getNumberOfDatabases(), 0);
}
