// The Processor section: the processor set, per-database thread lists checked
// against the Databases section, and lines that are found again by their key
// when a setter changes them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qv_databaseoptions.h"
#include "qv_datfile.h"
#include "qv_processoroptions.h"
#include "error_list.h"
#include "section_io.h"

using namespace quelto_varnhal;
using qvtest::errorCodes;
using qvtest::readSection;
using qvtest::writeSection;

namespace {

// The local object ends with this function, so the tests rely on appendDatabase storing a copy of
// it.
void addDatabase(qv_datfile& df, const char* name, int threads, bool active) {
    qv_databaseoptions db;
    db.setName(name);
    db.setNumberOfThreads(threads);
    db.setActive(active);
    df.getDatabases()->appendDatabase(&db);
}

// A configuration object with the active database DB1 (2 threads), the
// inactive DB2 and the active DB3 (4 threads), its Processor section read
// from the body.
void readProcessors(qv_datfile& df, const std::string& body) {
    // The path is given with its directory because the error messages repeat it in full.
    df.setFileName("../config/vornix.dat");
    addDatabase(df, "DB1", 2, true);
    addDatabase(df, "DB2", 2, false);
    addDatabase(df, "DB3", 4, true);
    // The databases must be in place before this call, since each database line is checked against
    // them while it is read. The closing "end" is added here, so the bodies leave it out.
    readSection(df, &qv_datfile::get_processors, body + "end\n");
}

// Collects the set into a vector so that one comparison covers length, order and values.
std::vector<int> processorSet(const qv_processoroptions* p) {
    std::vector<int> set;
    for (int i = 0; i < p->getNumberOfProcessors(); ++i) set.push_back(p->getProcessor(i));
    return set;
}

// getNumberOfThreads counts the processors listed in the record, not the threads of the database:
// "DB1=3" gives one entry although DB1 has 2 threads.
std::vector<int> threads(const qv_dbprocessors* rec) {
    std::vector<int> list;
    for (int t = 0; t < rec->getNumberOfThreads(); ++t) list.push_back(rec->getThreadProcessorID(t));
    return list;
}

}  // namespace

TEST(ProcessorSection, ProcessorSetLines) {
    struct Case {
        const char* lines;
        std::vector<int> set;
    };
    // The key matches in any case, and "=", blanks, tabs and commas separate. A number too large
    // for an int becomes 2147483647, "3x" counts as 3 and "y" as 0. A second line adds to the set:
    // {0, 1} and then "4 5" give {0, 1, 4, 5}.
    const Case cases[] = {
        {"ProcessorSet=0,1,2,3\n", {0, 1, 2, 3}},
        {"ProcessorSet 0, 1, 2, 3\n", {0, 1, 2, 3}},
        {"ProcessorSet = 0, 1\n", {0, 1}},  // the "=" separates, it is no CPU 0
        {"ProcessorSet =4\r\n", {4}},
        {"processorSET\t7,-1\n", {7, -1}},
        {"ProcessorSet 9999999999999\n", {2147483647}},
        {"ProcessorSet 3x,y\n", {3, 0}},
        {"ProcessorSet\n", {}},
        {"ProcessorSet =\n", {}},
        {"ProcessorSet=0,1\nProcessorSet 4 5\n", {0, 1, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        qv_datfile df;
        readProcessors(df, c.lines);
        // Holds even for a line without any number: the section counts as available once it is
        // read, and the set is just empty.
        EXPECT_TRUE(df.getProcessors()->isSectionAvailable());
        EXPECT_EQ(processorSet(df.getProcessors()), c.set);
        EXPECT_TRUE(errorCodes(df).empty());
        EXPECT_EQ(df.getProcessors()->getNumberOfDatabases(), 0);
    }
}

// Unlike ProcessorSet, a database name must match in case, so "db1" is unknown. An inactive
// database such as DB2 is treated as unknown as well. Unknown names give 1561 and no record.
TEST(ProcessorSection, DatabaseLinesAndTheirErrors) {
    struct Case {
        const char* line;
        std::vector<int> list;  // the record's list; none when no record
        bool record;
        int error;  // 0: none
        const char* errorText;
    };
    // A list may be shorter than the thread count, but not longer: DB1 has 2 threads, so "0, 1, 2"
    // is cut to {0, 1} with error 1565. A tab does not end the name, so "DB1\t0" is taken as one
    // unknown name.
    const Case cases[] = {
        {"DB1=0,1", {0, 1}, true, 0, ""},
        {"DB1 = 0 , 1", {0, 1}, true, 0, ""},
        {"DB1=3", {3}, true, 0, ""},
        {"DB1", {}, true, 0, ""},
        {"DB1 = 0, 1, 2",
         {0, 1},
         true,
         1565,
         "In the file ../config/vornix.dat: there are 2 threads for database 'DB1'. Too many "
         "processors named"},
        {"DB3=0,1,2,3", {0, 1, 2, 3}, true, 0, ""},
        {"DB1\t0", {}, false, 1561, "Invalid line in ../config/vornix.dat file starting with: DB1\t0"},
        {"db1=0", {}, false, 1561, "Invalid line in ../config/vornix.dat file starting with: db1"},
        {"DB2=0", {}, false, 1561, "Invalid line in ../config/vornix.dat file starting with: DB2"},
        {"NOPE 1", {}, false, 1561, "Invalid line in ../config/vornix.dat file starting with: NOPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        qv_datfile df;
        readProcessors(df, std::string(c.line) + "\n");
        const qv_processoroptions* p = df.getProcessors();
        if (c.error == 0) {
            EXPECT_TRUE(errorCodes(df).empty());
        } else {
            EXPECT_EQ(errorCodes(df), std::vector<int>{c.error});
            EXPECT_EQ(df.getLastErrorString(), c.errorText);
            // A bad database line is reported without making the whole file invalid.
            EXPECT_TRUE(df.isValid());
        }
        if (!c.record) {
            EXPECT_EQ(p->getNumberOfDatabases(), 0);
        } else {
            ASSERT_EQ(p->getNumberOfDatabases(), 1);
            EXPECT_EQ(threads(p->getDatabase(0)), c.list);
        }
        // Whatever was read, the line is written back as it was.
        EXPECT_EQ(writeSection(df, &qv_datfile::save_processors), std::string("Processor\n") + c.line + "\nend\n");
    }
}

TEST(ProcessorSection, ReadBeforeTheDatabasesSectionEveryDatabaseLineIsUnknown) {
    qv_datfile df;
    // Calls readSection directly because readProcessors would add the databases first. "END"
    // closes the section in upper case too, so the second DB1 line is not read and gives no second
    // 1561. ProcessorSet needs no database and is read as usual.
    readSection(df, &qv_datfile::get_processors, "DB1=0\nProcessorSet 0\nEND\nDB1=1\n");
    EXPECT_EQ(errorCodes(df), std::vector<int>{1561});
    EXPECT_EQ(processorSet(df.getProcessors()), std::vector<int>{0});
}

// A setter has to change both the values in memory and the stored line. The key's spelling, the
// delimiter and the line's position stay as read; only the list is written anew, joined by commas
// without blanks.
TEST(ProcessorSection, SettersRewriteTheLineTheyWereReadFrom) {
    struct Case {
        const char* setLine;
        const char* dbLine;
        const char* after;  // the section written after appendProcessor(5) and a new DB1 list
    };
    // The cases differ in the delimiter: "=", a blank, and "=" with blanks around it. In the last
    // one "= 0, 1" becomes "= 0,1,5", so the blanks around "=" survive and the one inside the list
    // does not.
    const Case cases[] = {
        {"ProcessorSet=0,1", "DB1=0", "ProcessorSet=0,1,5\n# cpus of DB1\nDB1=2,3\n"},
        {"ProcessorSet 0,1", "DB1 0", "ProcessorSet 0,1,5\n# cpus of DB1\nDB1 2,3\n"},
        {"PROCESSORSET = 0, 1", "DB1 = 0", "PROCESSORSET = 0,1,5\n# cpus of DB1\nDB1 = 2,3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setLine);
        qv_datfile df;
        const std::string body = std::string(c.setLine) + "\n# cpus of DB1\n" + c.dbLine + "\n";
        readProcessors(df, body);
        // Nothing changed: written back byte for byte.
        EXPECT_EQ(writeSection(df, &qv_datfile::save_processors), "Processor\n" + body + "end\n");

        qv_processoroptions* p = df.getProcessors();
        p->appendProcessor(5);
        qv_dbprocessors rec;
        rec.setName("DB1");
        rec.appendThreadProcessorID(2);
        rec.appendThreadProcessorID(3);
        // DB1 already has a line from reading. Appending a record of the same name rewrites that
        // line instead of adding another at the end.
        p->appendDatabase(&rec);
        const std::string written = writeSection(df, &qv_datfile::save_processors);
        EXPECT_EQ(written, std::string("Processor\n") + c.after + "end\n");

        // Read again, the change gives the same set and list, not a second line.
        qv_datfile again;
        // Cuts off the "Processor" header, which is not part of a body, and the closing "end",
        // which readProcessors adds itself.
        readProcessors(again,
                       written.substr(strlen("Processor\n"), written.size() - strlen("Processor\n") - strlen("end\n")));
        EXPECT_EQ(processorSet(again.getProcessors()), (std::vector<int>{0, 1, 5}));
        ASSERT_EQ(again.getProcessors()->getNumberOfDatabases(), 1);
        EXPECT_EQ(threads(again.getProcessors()->getDatabase(0)), (std::vector<int>{2, 3}));
    }
}

// The two clear calls are independent: each removes the lines of its own keys and leaves the
// other's. Both ProcessorSet lines go, though they stand apart, and "DB3 2" is found although a
// blank follows its name.
TEST(ProcessorSection, ClearRemovesTheKeyedLinesOnly) {
    qv_datfile df;
    readProcessors(df, "# set\nProcessorSet=0,1\nDB1=0,1\nDB3 2\nProcessorSet 2\n");
    qv_processoroptions* p = df.getProcessors();
    p->clearProcessors();
    EXPECT_EQ(p->getNumberOfProcessors(), 0);
    EXPECT_EQ(writeSection(df, &qv_datfile::save_processors), "Processor\n# set\nDB1=0,1\nDB3 2\nend\n");
    p->clearDatabases();
    EXPECT_EQ(p->getNumberOfDatabases(), 0);
    EXPECT_EQ(writeSection(df, &qv_datfile::save_processors), "Processor\n# set\nend\n");

    // A record without a name has no line; the comment lines stay.
    qv_dbprocessors nameless;
    nameless.appendThreadProcessorID(1);
    p->appendDatabase(&nameless);
    p->clearDatabases();
    EXPECT_EQ(writeSection(df, &qv_datfile::save_processors), "Processor\n# set\nend\n");
}

// Works on section objects alone, with nothing read, so the lines come entirely from the setters
// and the default delimiter.
TEST(ProcessorSection, NewLinesUseTheEqualsDelimiterAndCopiesReplaceRecords) {
    qv_processoroptions src;
    src.setSectionAvailable(true);
    src.appendProcessor(0);
    src.appendProcessor(3);
    qv_dbprocessors rec;
    rec.setName("DB1");
    rec.appendThreadProcessorID(1);
    src.appendDatabase(&rec);
    // Two processors were appended but they share one line, "ProcessorSet=0,3", so DB1 is property
    // 1.
    EXPECT_EQ(src.getPropertyName(0) + src.getDelimiterByNumber(0) + src.getPropValStringByNumber(0),
              "ProcessorSet=0,3");
    EXPECT_EQ(src.getPropertyName(1) + src.getDelimiterByNumber(1) + src.getPropValStringByNumber(1), "DB1=1");

    qv_processoroptions dst;
    qv_dbprocessors other;
    other.setName("DB9");
    // Gives the target records, a processor and lines of its own, so that an assignment that
    // merged instead of replacing would show up below.
    dst.appendDatabase(&other);
    dst.appendDatabase(&other);
    dst.appendProcessor(7);
    dst = src;
    // Assignment to itself must not empty the object, as clearing the target before copying would
    // do.
    dst = dst;
    ASSERT_EQ(dst.getNumberOfDatabases(), 1);
    EXPECT_EQ(dst.getDatabase(0)->getName(), "DB1");
    EXPECT_EQ(processorSet(&dst), (std::vector<int>{0, 3}));
    EXPECT_TRUE(dst.isSectionAvailable());
    // One line for the set and one for DB1; the line of DB9 has gone along with its records.
    EXPECT_EQ(dst.getNumberOfProperties(), 2);
    // Emptying the source shows that the target owns its records: DB1 can still be read there with
    // its list.
    src.clearDatabases();
    EXPECT_EQ(dst.getDatabase(0)->getStringValue(), "1");

    dst.defaultValues();
    EXPECT_FALSE(dst.isSectionAvailable());
    EXPECT_EQ(dst.getNumberOfProperties(), 0);
    EXPECT_EQ(dst.getDefaultDelimiter(), "=");
}

// The text is joined by commas without blanks, and an empty list gives an empty string. Numbers
// are kept as given, with no range check: -2 appears in the text unchanged.
TEST(DbProcessors, ListText) {
    qv_dbprocessors rec;
    EXPECT_EQ(rec.getStringValue(), "");
    rec.appendThreadProcessorID(4);
    EXPECT_EQ(rec.getStringValue(), "4");
    rec.appendThreadProcessorID(-2);
    rec.appendThreadProcessorID(10);
    EXPECT_EQ(rec.getStringValue(), "4,-2,10");
    // The copy has its own list, so clearing the original leaves its 3 entries alone.
    qv_dbprocessors copy(rec);
    rec.clearThreads();
    EXPECT_EQ(rec.getNumberOfThreads(), 0);
    EXPECT_EQ(copy.getNumberOfThreads(), 3);
}
