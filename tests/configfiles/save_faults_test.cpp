// Saving the configuration file with a fault injected under the platform
// layer at each of its steps: the save is reported with error 256, the old
// file stays whole and no temporary stays beside it; interrupted calls and
// short transfers still save the exact bytes.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../core/posix_faults.h"
#include "qv_datfile.h"
#include "scratch_tree.h"

using namespace quelto_varnhal;
using posix_faults::Call;
using posix_faults::Fault;
using posix_faults::Injected;
using posix_faults::Mode;

namespace {

const int kFileOpenFailed = 256;

const std::string kSource = std::string("# the server's configuration\n") +
                            "Databases\nDB1\t/data/db1.fasta\tAA\t0\t0\t1\t1\t2\t0\t0\t1\t2\t3\t4\nend\n# end\n";
// The file the save replaces.
const std::string kOriginal = "# the file before the save\n";

// Each test saves the loaded source over vornix.dat and then looks at three things: the object's
// error state, the bytes of the file and the names in the config directory.
class SaveFaultTest : public qvtest::ScratchTreeTest {
protected:
    void SetUp() override {
        ScratchTreeTest::SetUp();
        tree().write("config/source.dat", kSource);
        // What a clean save writes.
        expected_ = saveOnce();
        // If both texts were equal, no later comparison could tell a finished save from an
        // untouched file. A fatal failure here also keeps the test body from running.
        ASSERT_NE(expected_, kOriginal);
    }

    // The source, loaded, to be saved over the original.
    qv_datfile loaded() {
        // Reads under one name and then switches to the other, so save_file replaces vornix.dat
        // and source.dat stays as it was for the next load. The check is an EXPECT because ASSERT
        // macros cannot be used in a function that returns a value.
        qv_datfile dat;
        dat.setFileName("../config/source.dat");
        dat.read_file();
        EXPECT_TRUE(dat.isValid()) << dat.getLastErrorString();
        dat.setFileName("../config/vornix.dat");
        return dat;
    }

    // Saves over the original; answers the file after.
    std::string saveOver(qv_datfile& dat) {
        dat.save_file();
        return tree().read("config/vornix.dat");
    }

    std::string saveOnce() {
        tree().write("config/vornix.dat", kOriginal);
        qv_datfile dat = loaded();
        return saveOver(dat);
    }

    // The whole content allowed in the directory after a save; a temporary left behind would show
    // up as a further name. The vectors are compared in order.
    const std::vector<std::string> kEntries = {"source.dat", "vornix.dat"};

    std::vector<std::string> configEntries() { return qvtest::namesIn(tree().path("config")); }

    std::string expected_;
};

}  // namespace

TEST_F(SaveFaultTest, AFailureAtAnyStepIsReportedAndLeavesTheOldFileWhole) {
    for (const int error : {EIO, ENOSPC, EFBIG}) {
        qv_datfile counted = loaded();
        // Only the save is in the lambda, so loading adds no steps to the list. This run also
        // writes vornix.dat, which is why the loop puts the original back each time.
        const std::vector<Fault> steps = posix_faults::everyStepOf([&] { counted.save_file(); }, error);
        ASSERT_GT(steps.size(), 5u);
        // A step may fail without making the save fail, so failures are counted, and at least one
        // is required for each error code.
        int reported = 0;
        for (const Fault& fault : steps) {
            tree().write("config/vornix.dat", kOriginal);
            // Loaded before the fault is set up, so that the fault hits a call of the save and not
            // one of the read.
            qv_datfile dat = loaded();
            std::string after;
            {
                const Injected injected(fault);
                dat.save_file();
                // A fault that did not fire would leave a plain save, and the checks below would
                // say nothing about this step.
                ASSERT_EQ(injected.fired(), 1) << describe(fault);
            }
            after = tree().read("config/vornix.dat");
            const bool failed = !dat.isValid();
            reported += failed ? 1 : 0;
            // Either the old text or the complete new one, depending on what the object reports; a
            // mixture or a cut-off file fails in both cases.
            EXPECT_EQ(after, failed ? kOriginal : expected_) << describe(fault);
            EXPECT_EQ(configEntries(), kEntries) << describe(fault);
            if (failed) {
                EXPECT_EQ(dat.getLastError(), kFileOpenFailed) << describe(fault);
                EXPECT_NE(dat.getLastErrorString().find(std::strerror(error)), std::string::npos)
                    << describe(fault) << ": " << dat.getLastErrorString();
            }
        }
        EXPECT_GT(reported, 0);
    }
}

TEST_F(SaveFaultTest, WriteFlushAndRenameFailuresAreReported) {
    // Stricter than the walk over all steps: here each fault must make the save fail. One that
    // never fired would be noticed too, as the object would then still be valid.
    const Fault faults[] = {
        {Call::write, 1, ENOSPC}, {Call::write, 1, EFBIG},  {Call::fsync, 1, EIO},
        {Call::close, 1, EIO},    {Call::renameat, 1, EIO},
    };
    for (const Fault& fault : faults) {
        tree().write("config/vornix.dat", kOriginal);
        qv_datfile dat = loaded();
        {
            const Injected injected(fault);
            dat.save_file();
        }
        const std::string after = tree().read("config/vornix.dat");
        EXPECT_FALSE(dat.isValid()) << describe(fault);
        EXPECT_EQ(dat.getLastError(), kFileOpenFailed) << describe(fault);
        EXPECT_EQ(after, kOriginal) << describe(fault);
        EXPECT_EQ(configEntries(), kEntries) << describe(fault);
    }
}

TEST_F(SaveFaultTest, InterruptedCallsAndShortTransfersSaveTheExactBytes) {
    for (const Mode mode : {Mode::interruptEvery, Mode::shortTransfers}) {
        tree().write("config/vornix.dat", kOriginal);
        qv_datfile dat = loaded();
        {
            const Injected injected(mode);
            dat.save_file();
        }
        const std::string after = tree().read("config/vornix.dat");
        EXPECT_TRUE(dat.isValid()) << dat.getLastErrorString();
        EXPECT_EQ(after, expected_);
        EXPECT_EQ(configEntries(), kEntries);
    }
}

TEST_F(SaveFaultTest, InterruptedCallsAndShortTransfersReadTheWholeFile) {
    for (const Mode mode : {Mode::interruptEvery, Mode::shortTransfers}) {
        tree().write("config/vornix.dat", kOriginal);
        // Declared outside the block so that the object outlives the injection: the load runs
        // under the fault mode, the save after it does not.
        qv_datfile dat;
        {
            const Injected injected(mode);
            dat = loaded();
            // More than one read call shows that the file did not arrive in a single transfer.
            EXPECT_GT(injected.calls(Call::read), 1);
        }
        // Text lost while reading would be missing from the saved file, so equal bytes prove that
        // the whole source was read.
        EXPECT_EQ(saveOver(dat), expected_);
    }
}
