// Processor allocation: the processors chosen automatically or from the
// ProcessorSet line, the threads each database is given, and the package limit
// with hyper-threading.
#include "QUELTO_PROCESSORS.h"

#include <gtest/gtest.h>

#include <string>

#include "qv_databaseoptions.h"
#include "qv_databases.h"
#include "qv_datfile.h"
#include "qv_processors.h"
#include "scratch_tree.h"
#include "section_io.h"

using namespace quelto_varnhal;

namespace {

// Checks how QUELTO_PROCESSORS turns a machine and a configuration into a mask of chosen
// processors and a processor number for each database thread. The fixture puts kFourProcessors in
// place of the real machine; its functions read the globals here, so a test sets g_ht and
// g_perPackage first and calls prepareProcessInformation afterwards. SetUp gives config three
// databases, and processorSection adds a processor section where a test wants one. Results are
// read from the object's fields and from the error log in the scratch tree.
unsigned int g_ht = 0;
unsigned int g_perPackage = 1;
int four() { return 4; }
unsigned int ht() { return g_ht; }
unsigned int perPackage() { return g_perPackage; }
unsigned int g_apicCalls = 0;
// Four calls in a row give 0, 1, 2 and 3 in some rotation wherever the counter stands, so SetUp
// need not reset it. The atomic add keeps two threads from drawing the same count.
unsigned int apic() { return __atomic_fetch_add(&g_apicCalls, 1, __ATOMIC_SEQ_CST) % 4; }
const kelvrida_internal::processor_platform kFourProcessors = {four, four, ht, perPackage, apic, 0.1};

class ProcessorAllocationTest : public qvtest::ScratchTreeTest {
protected:
    void SetUp() override {
        ScratchTreeTest::SetUp();
        g_ht = 0;
        g_perPackage = 1;
        kelvrida_internal::setProcessorPlatform(&kFourProcessors);
        config.setFileName("../config/vornix.dat");
        // The position in this list is the database number the tests ask about: DB1 is database 1.
        for (const char* name : {"DB0", "DB1", "DB2"}) {
            qv_databaseoptions db;
            db.setName(name);
            db.setNumberOfThreads(8);
            db.setActive(true);
            config.getDatabases()->appendDatabase(&db);
        }
    }
    void TearDown() override {
        // The platform pointer is process-wide, so it is withdrawn here to keep these fakes out of
        // later tests.
        kelvrida_internal::setProcessorPlatform(nullptr);
        ScratchTreeTest::TearDown();
    }
    void processorSection(const std::string& body) {
        // The body must end in a newline, or "end" would join its last line: "ProcessorSet=3\n" is
        // read as two lines, the setting and then "end".
        qvtest::readSection(config, &quelto_varnhal::qv_datfile::get_processors, body + "end\n");
    }
    std::string errorLog() { return tree().read("logs/errorlog.txt"); }

    qv_datfile config;
    QUELTO_PROCESSORS procs;
};

}  // namespace

TEST_F(ProcessorAllocationTest, StartsWithNothingChosen) {
    EXPECT_EQ(procs.hyperThreadingState, HT_STATE_CANNOT_DETECT);
    EXPECT_EQ(procs.logicalPerPhysical, 1);
    EXPECT_EQ(procs.processorsToUse, 0u);
    EXPECT_EQ(procs.getProcessorNumForDb(0, 0), -1);
}

TEST_F(ProcessorAllocationTest, AutomaticChoiceWithoutAProcessorSection) {
    procs.prepareProcessInformation(config, false);
    EXPECT_EQ(procs.availableForVornix, 0xFu);
    EXPECT_EQ(procs.processorsToUse, 0xFu);
    for (int d : {0, 1, 63})
        for (int t : {0, 1, 1023}) EXPECT_EQ(procs.getProcessorNumForDb(d, t), -1);
    // The table holds a default even where getProcessorNumForDb answers -1: without a list of its
    // own, a database is not tied to any processor.
    EXPECT_EQ(procs.threadProcessor[5][6], 2);  // default: chosen processor 6 mod 4
    EXPECT_EQ(errorLog(), "");
}

TEST_F(ProcessorAllocationTest, ProcessorSetNarrowsOrIsRefused) {
    struct Case {
        const char* section;
        uint64_t toUse;
        bool message148;
    } cases[] = {
        {"ProcessorSet=0,1\n", 0x3, false},
        {"ProcessorSet=3\n", 0x8, false},
        {"ProcessorSet=0,7\n", 0xF, true},
        {"ProcessorSet=64\n", 0xF, true},
    };
    for (const auto& c : cases) {
        // Without emptying the log, the M00148 of the third case would still be found in the
        // fourth.
        qvtest::writeFile("../logs/errorlog.txt", "");
        config.getProcessors()->defaultValues();
        processorSection(c.section);
        QUELTO_PROCESSORS p;
        p.prepareProcessInformation(config, false);
        // Bit n stands for processor n, so 0,1 gives 1 + 2 = 0x3 and 3 gives 0x8. One unusable
        // number refuses the whole list: 0,7 falls back to all four processors, not to processor 0
        // alone.
        EXPECT_EQ(p.processorsToUse, c.toUse) << c.section;
        EXPECT_EQ(errorLog().find("M00148") != std::string::npos, c.message148) << c.section;
    }
}

TEST_F(ProcessorAllocationTest, DatabaseListsAssignThreads) {
    processorSection("DB1=2,9\n");
    procs.prepareProcessInformation(config, false);
    EXPECT_EQ(procs.processorsToUse, 0xFu);
    // The list is taken in thread order, and having one switches the whole database from -1 to
    // table values.
    EXPECT_EQ(procs.getProcessorNumForDb(1, 0), 2);
    EXPECT_EQ(procs.getProcessorNumForDb(1, 1), 1);  // refused: keeps the default 1 mod 4
    EXPECT_EQ(procs.getProcessorNumForDb(1, 5), 1);  // beyond the list: default 5 mod 4
    EXPECT_EQ(procs.getProcessorNumForDb(0, 0), -1);
    EXPECT_EQ(procs.getProcessorNumForDb(1, -1), -1);
    EXPECT_EQ(procs.getProcessorNumForDb(64, 0), -1);
    EXPECT_EQ(procs.getProcessorNumForDb(1, 1024), -1);
    const std::string log = errorLog();
    EXPECT_NE(log.find("M00151"), std::string::npos);
    EXPECT_NE(log.find("Processor 9 specified for database DB1 is not in ProcessorSet="), std::string::npos);
}

TEST_F(ProcessorAllocationTest, PackageLimitWithHyperThreading) {
    struct Case {
        unsigned int perPackage;
        uint64_t toUse;
        int logical;
    } cases[] = {
        {2, 0xF, 1},  // two packages of two, not assumed enabled without a probe: all four chosen
        {0, 0xF, 1},  // a logical-per-physical count of 0 never divides by zero
        {4, 0xF, 1},
    };
    for (const auto& c : cases) {
        g_ht = 0x10000000;
        g_perPackage = c.perPackage;
        // A fresh object for each case, so no field carries over from the case before.
        QUELTO_PROCESSORS p;
        p.prepareProcessInformation(config, false);
        EXPECT_EQ(p.processorsToUse, c.toUse) << c.perPackage;
        EXPECT_EQ(p.logicalPerPhysical, c.logical) << c.perPackage;
    }

    // With the probe, APIC identifiers 0..3 show a second sibling: enabled,
    // two packages of two, and both packages fit within the limit.
    g_ht = 0x10000000;
    g_perPackage = 2;
    QUELTO_PROCESSORS probed;
    probed.prepareProcessInformation(config, true);
    EXPECT_EQ(probed.hyperThreadingState, HT_STATE_ENABLED);
    EXPECT_EQ(probed.logicalPerPhysical, 2);
    EXPECT_EQ(probed.numPhysicalOnSystem, 2);
    // The odd bits are set, one sibling of each pair. Processors 1 and 3 are in this mask and
    // still in processorsToUse.
    EXPECT_EQ(probed.hyperThreadedMask, 0xAAAAAAAAull);
    EXPECT_EQ(probed.processorsToUse, 0xFu);
    // With two logical processors to a package, logical 3 lies in package 3 / 2 = 1.
    EXPECT_EQ(probed.physicalFromLogical[3], 1);
}
