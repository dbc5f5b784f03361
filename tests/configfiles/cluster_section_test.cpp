// The Cluster section: keys and their range corrections, the master
// computer's address, node operating systems, sub-cluster sets, "@include"
// files, and the write-back of the section's lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "OPERATING_SYS.h"
#include "qv_clusterparams.h"
#include "qv_computeraddress.h"
#include "qv_datfile.h"
#include "error_list.h"
#include "scratch_tree.h"
#include "section_io.h"

using namespace quelto_varnhal;

namespace {

// Feeds text to the reader of the Cluster section, then compares the typed values, the reported
// codes and the lines written back. ClusterReader owns one qv_datfile and names it before reading,
// because warnings quote that name. A value can be corrected or cut while its stored line stays as
// read, so tests look at both. The include tests first write files into a scratch tree and then
// read a section that refers to them.
struct ClusterReader {
    qv_datfile dat;
    std::string rest;  // what the reader left in the stream

    ClusterReader() { dat.setFileName("vornix.dat"); }
    explicit ClusterReader(const std::string& body) : ClusterReader() { read(body); }
    // Each call replaces rest but keeps dat, so a second read shows how a new section acts on what
    // the first one left.
    void read(const std::string& body) { rest = qvtest::readSection(dat, &qv_datfile::get_cluster_params, body); }
    qv_clusterparams& cp() { return *dat.getClusterParams(); }
    std::string saved() { return qvtest::writeSection(dat, &qv_datfile::save_cluster_params); }
    std::vector<int> codes() const { return qvtest::errorCodes(dat); }
    std::string errorText(int n) const { return qvtest::errorText(dat, n); }
};

// Expected text of code 1543. It names vornix.dat even when the line came from an included file,
// and quotes the line without trailing blanks.
std::string entryWarning(const std::string& line) {
    return "Invalid entry in Cluster section of the configuration file vornix.dat: " + line;
}

// The address text of an address, as setMasterComputer writes it.
std::string addressText(const qv_computeraddress* address) {
    // A scratch section stores the address as a line, and the value of that line is read back.
    qv_clusterparams other;
    other.setMasterComputer(address);
    return other.getPropValStringByName("MasterComputerName");
}

// Pairs of ID and CPU count in index order, duplicates included. A section without sub-clusters
// still gives one pair, {0, 0}.
std::vector<std::pair<int, int>> subClusters(const qv_clusterparams& cp) {
    std::vector<std::pair<int, int>> list;
    for (int i = 0; i < cp.getNumberOfSubClusters(); ++i) {
        list.emplace_back(cp.getSubClusterID(i), cp.getSubClusterMaxCPU(i));
    }
    return list;
}

}  // namespace

// The key is matched by its leading characters, so "EnabledX 1" switches on, but it must start the
// line: " Enabled 1" is passed over. The value is compared as a number, hence "01" counts as 1.
// None of these forms raises a warning, not even a missing value.
TEST(ClusterSection, EnabledTakesOnlyTheNumberOne) {
    const std::pair<const char*, bool> cases[] = {
        {"Enabled 1", true},  {"Enabled 2", false}, {"Enabled", false},    {"Enabled:1", false},
        {"EnabledX 1", true}, {"ENABLED 1", true},  {" Enabled 1", false}, {"Enabled 01", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ClusterReader r(std::string(c.first) + "\nend\n");
        EXPECT_EQ(r.cp().isEnabled(), c.second);
        EXPECT_TRUE(r.codes().empty());
    }
}

TEST(ClusterSection, MasterComputerName) {
    struct Case {
        std::string line;
        std::string host, inet;
        int port;
        std::string text;
        bool warned;
    } cases[] = {
        {"MasterComputerName host1", "host1", "", 0, "host1", false},
        {"MasterComputerName   srv,10.1.2.3:5001", "srv", "10.1.2.3", 5001, "srv,10.1.2.3:5001", false},
        {"MasterComputerName srv , 10.1.2.3", "srv", "10.1.2.3", 0, "srv , 10.1.2.3", false},
        {"MasterComputerName srv,10.1.2.3#main", "srv", "10.1.2.3", 0, "srv,10.1.2.3#main", false},
        {"MasterComputerName srv,10.1.2.3 :5001", "srv", "127.0.0.1", 0, "srv,10.1.2.3 :5001", true},
        {"MasterComputerName srv,10.1.2.3:70000", "srv", "10.1.2.3", 70000 & 0xFFFF, "srv,10.1.2.3:70000", false},
        {"MasterComputerName srv,10.1.2.3:http", "srv", "10.1.2.3", 0, "srv,10.1.2.3:http", false},
        {"MasterComputerName srv,host2", "srv", "127.0.0.1", 0, "srv,host2", true},
        {"MasterComputerName " + std::string(120, 'h'), std::string(99, 'h'), "127.0.0.1", 0, std::string(120, 'h'),
         true},
        {"MasterComputerName srv,1234567890.1234567890.1", "srv", "127.0.0.1", 0, "srv,1234567890.1234567890.1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ClusterReader r(c.line + "\nend\n");
        const qv_computeraddress* m = r.cp().getMasterComputer();
        EXPECT_EQ(m->getHostName(), c.host);
        EXPECT_EQ(m->getInetAddress(), c.inet);
        // Only the low 16 bits of a port survive, so 70000 is read as 70000 - 65536 = 4464.
        EXPECT_EQ(m->getPort(), c.port);
        EXPECT_EQ(addressText(m), c.text);
        if (c.warned) {
            ASSERT_EQ(r.codes(), std::vector<int>{1543});
            EXPECT_EQ(r.errorText(1), entryWarning(c.line));
        } else {
            EXPECT_TRUE(r.codes().empty());
        }
        // The stored line keeps the extra blanks before srv that the address text drops, and it
        // survives a refused address too.
        EXPECT_EQ(r.saved(), "Cluster\n" + c.line + "\nend\n");
    }
}

TEST(ClusterSection, ComputerAddressText) {
    qv_computeraddress a;
    EXPECT_EQ(a.getHostName(), "localhost");
    EXPECT_EQ(a.getInetAddress(), "127.0.0.1");
    EXPECT_EQ(addressText(&a), "");
    a.setHostName("localhost");
    EXPECT_EQ(addressText(&a), "localhost,127.0.0.1:0");
    a.setPort(65536 + 80);
    EXPECT_EQ(a.getPort(), 80);
    a.setInetAddress("");
    EXPECT_EQ(addressText(&a), "localhost");
    qv_computeraddress copy(a);
    EXPECT_EQ(addressText(&copy), "localhost");

    qv_clusterparams cp;
    const qv_computeraddress defaults;
    cp.setMasterComputer(&defaults);
    qv_datfile dat;
    dat.setClusterParams(&cp);
    EXPECT_EQ(qvtest::writeSection(dat, &qv_datfile::save_cluster_params), "Cluster\nMasterComputerName \nend\n");
}

// The name is compared whole and without regard to case: the comma ends it in "SOLARIS, spare",
// and "Linux2" is not taken for Linux. An unknown or missing name falls back to Windows NT without
// a warning.
TEST(ClusterSection, DefaultNodeOperatingSystem) {
    const std::pair<const char*, OPERATING_SYS> cases[] = {
        {"DefaultNodeOS linux", OS_LINUX},
        {"DefaultNodeOS LinuxAlpha", OS_LINUXALPHA},
        {"DefaultNodeOS\tSOLARIS, spare", OS_SOLARIS},
        {"DefaultNodeOS Plan9", OS_WINDOWS_NT},
        {"DefaultNodeOS", OS_WINDOWS_NT},
        {"DefaultNodeOS Linux2", OS_WINDOWS_NT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ClusterReader r(std::string(c.first) + "\nend\n");
        EXPECT_EQ(r.cp().getDefaultNodeOS(), c.second);
        EXPECT_TRUE(r.codes().empty());
    }
    // Listed in the order of the enum values, since the loop uses the value as index. A new
    // operating system needs its name here, or names[os] reads past the array.
    const char* const names[] = {"AIX",     "Unknown_OS", "Windows_NT", "Irix",   "Tru64",
                                 "Solaris", "Linux",      "LinuxAlpha", "FreeBSD"};
    for (int os = 0; os < NUMBER_OF_OPERATING_SYS; ++os) {
        EXPECT_STREQ(operatingSystemNames[os], names[os]);
        qv_clusterparams cp;
        cp.setDefaultNodeOS(static_cast<OPERATING_SYS>(os));
        EXPECT_EQ(cp.getPropValStringByName("DefaultNodeOS"), names[os]);
    }
    qv_clusterparams cp;
    // 9 is one past the last name above. The value is kept as given, but no line is stored for it.
    cp.setDefaultNodeOS(static_cast<OPERATING_SYS>(9));
    EXPECT_EQ(cp.getDefaultNodeOS(), 9);
    EXPECT_EQ(cp.getNumberOfProperties(), 0);
}

// Out-of-range values are replaced and reported; the line stays as read.
TEST(ClusterSection, RangeCorrections) {
    // Each key has its own limits and replacement: checkNodesAliveFreq accepts 2 to 300 and turns
    // 1 or 301 into 30, IPCLogging accepts 0 to 2 and turns 3 or -1 into 0. "IPCTimeout none"
    // gives the default without a warning. DefaultPort is not corrected, but a number too large
    // for int stops at 2147483647.
    struct Case {
        const char* line;
        int (qv_clusterparams::*get)() const;
        int expected;
        bool warned;
    } cases[] = {
        {"IPCTimeout 0", &qv_clusterparams::getIPCTimeout, 10, true},
        {"IPCTimeout 1", &qv_clusterparams::getIPCTimeout, 1, false},
        {"IPCTimeout none", &qv_clusterparams::getIPCTimeout, 10, false},
        {"IPCLogging 3", &qv_clusterparams::getIPCLogging, 0, true},
        {"IPCLogging 2", &qv_clusterparams::getIPCLogging, 2, false},
        {"IPCLogging -1", &qv_clusterparams::getIPCLogging, 0, true},
        {"checkNodesAliveFreq 1", &qv_clusterparams::getCheckNodesAliveFreq, 30, true},
        {"checkNodesAliveFreq 301", &qv_clusterparams::getCheckNodesAliveFreq, 30, true},
        {"checkNodesAliveFreq 2", &qv_clusterparams::getCheckNodesAliveFreq, 2, false},
        {"checkNodesAliveFreq 300", &qv_clusterparams::getCheckNodesAliveFreq, 300, false},
        {"SecsToWaitForNodeAtStartup -1", &qv_clusterparams::getSecsToWaitForNodeAtStartup, 60, true},
        {"SecsToWaitForNodeAtStartup 0", &qv_clusterparams::getSecsToWaitForNodeAtStartup, 0, false},
        {"DefaultPort 0", &qv_clusterparams::getDefaultPort, 0, false},
        {"DefaultPort 99999999999", &qv_clusterparams::getDefaultPort, 2147483647, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ClusterReader r(std::string(c.line) + "\nend\n");
        // The inner parentheses are needed because a call binds tighter than .* does.
        EXPECT_EQ((r.cp().*c.get)(), c.expected);
        if (c.warned) {
            ASSERT_EQ(r.codes(), std::vector<int>{1543});
            EXPECT_EQ(r.errorText(1), entryWarning(c.line));
        } else {
            EXPECT_TRUE(r.codes().empty());
        }
        EXPECT_TRUE(r.dat.isValid());
        EXPECT_EQ(r.saved(), std::string("Cluster\n") + c.line + "\nend\n");
    }
    ClusterReader r("IPCTimeout 25\nIPCLogging 3\nend\n");
    EXPECT_EQ(r.cp().getIPCTimeout(), 25);
}

TEST(ClusterSection, WordKeysAndTheLongerHomeDirKey) {
    ClusterReader r(
        "DefaultNodeHomeDirFromMaster /x\nVornixNodeScript run.sh extra\n"
        "VornixNodeRebootScript\nIPCLogfile ../logs/ipc2.log\nend\n");
    EXPECT_EQ(r.cp().getDefaultNodeHomeDirFromMaster(), "/x");
    EXPECT_EQ(r.cp().getDefaultNodeHomeDir(), "/VornixNode");
    EXPECT_EQ(r.cp().getVornixNodeScript(), "run.sh");
    EXPECT_EQ(r.cp().getVornixNodeRebootScript(), "");
    EXPECT_EQ(r.cp().getIPCLogfile(), "../logs/ipc2.log");
    r.read("DefaultNodeHomeDir /y\nend\n");
    EXPECT_EQ(r.cp().getDefaultNodeHomeDir(), "/y");
    EXPECT_EQ(r.cp().getDefaultNodeHomeDirFromMaster(), "/x");
}

// ID 49 is taken; 50 and -1 are refused with 1543, as are a CPU count of 0 and a missing one. A
// count of 100000 is lowered to 65536 with 1544, and the entry stays. ###THREADS### stands for a
// count of 1 even behind "#", so the last case gives 1 rather than 2. A repeated ID makes a second
// entry.
TEST(ClusterSection, SubClusterSets) {
    struct Case {
        const char* body;
        std::vector<std::pair<int, int>> list;
        std::vector<int> codes;
    } cases[] = {
        {"", {{0, 0}}, {}},
        {"SubClusterSet 1 4\nSubClusterSet 2 ###THREADS###\n", {{1, 4}, {2, 1}}, {}},
        {"SubClusterSet 50 4\n", {{0, 0}}, {1543}},
        {"SubClusterSet -1 4\n", {{0, 0}}, {1543}},
        {"SubClusterSet 3 0\n", {{0, 0}}, {1543}},
        {"SubClusterSet 3\n", {{0, 0}}, {1543}},
        {"SubClusterSet 3 100000\n", {{3, 65536}}, {1544}},
        {"SubClusterSet 1 4\nSubClusterSet 1 8\n", {{1, 4}, {1, 8}}, {}},
        {"SubClusterSet 49 2 # spare ###THREADS### note\n", {{49, 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ClusterReader r(std::string(c.body) + "end\n");
        EXPECT_EQ(subClusters(r.cp()), c.list);
        EXPECT_EQ(r.codes(), c.codes);
        EXPECT_EQ(r.saved(), std::string("Cluster\n") + c.body + "end\n");
    }
    ClusterReader big("SubClusterSet 3 100000\nend\n");
    EXPECT_EQ(big.errorText(1), "Too many cpus in sub cluster 3. Setting number of usable cpus to 65536");
}

// A read without SubClusterSet keeps the default entry, which the first
// appended sub-cluster replaces and later ones add to.
TEST(ClusterSection, AppendingAndClearingSubClusters) {
    ClusterReader r("Enabled 1\nend\n");
    r.cp().appendSubCluster(4, 16);
    EXPECT_EQ(subClusters(r.cp()), (std::vector<std::pair<int, int>>{{4, 16}}));
    r.cp().appendSubCluster(5, 8);
    EXPECT_EQ(subClusters(r.cp()), (std::vector<std::pair<int, int>>{{4, 16}, {5, 8}}));
    EXPECT_EQ(r.saved(), "Cluster\nEnabled 1\nSubClusterSet 4 16\nSubClusterSet 5 8\nend\n");

    ClusterReader s("SubClusterSet 1 4\nIPCTimeout 5\nsubclusterset 2 2\nend\n");
    // Clearing drops the SubClusterSet lines whatever their letter case and leaves the IPCTimeout
    // line that stood between them.
    s.cp().clearSubClusters();
    EXPECT_EQ(subClusters(s.cp()), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(s.saved(), "Cluster\nIPCTimeout 5\nend\n");
    s.cp().appendSubCluster(7, 2);
    EXPECT_EQ(subClusters(s.cp()), (std::vector<std::pair<int, int>>{{7, 2}}));
    // An index past the list or below 0 answers 0 instead of failing.
    EXPECT_EQ(s.cp().getSubClusterID(5), 0);
    EXPECT_EQ(s.cp().getSubClusterMaxCPU(-1), 0);
}

// The first three characters decide, so "endless" ends the section too. The end line itself is
// consumed, and the stream continues right behind it.
TEST(ClusterSection, EndInAnyCaseEndsTheSection) {
    const char* const ends[] = {"end", "END", "End of cluster", "endless"};
    for (const char* e : ends) {
        SCOPED_TRACE(e);
        ClusterReader r(std::string("IPCTimeout 20\n") + e + "\nIPCTimeout 30\n");
        EXPECT_EQ(r.cp().getIPCTimeout(), 20);
        EXPECT_EQ(r.rest, "IPCTimeout 30\n");
    }
    // Leading blanks keep "end" from counting, so the later IPCTimeout 30 overrides 20.
    ClusterReader indented("IPCTimeout 20\n  end\nIPCTimeout 30\nend\n");
    EXPECT_EQ(indented.cp().getIPCTimeout(), 30);
}

// A section with no lines still counts as present. Of a second section read into the same object,
// the lines are added behind the earlier ones, but the values take over: the sub-cluster list
// becomes {3, 4} alone, although all five lines are written.
TEST(ClusterSection, EmptySectionAndSecondSection) {
    ClusterReader r("end\n");
    EXPECT_TRUE(r.cp().isSectionAvailable());
    EXPECT_EQ(r.cp().getNumberOfProperties(), 0);
    EXPECT_EQ(r.saved(), "Cluster\nend\n");
    r.read("# first\nSubClusterSet 1 2\nIPCTimeout 20\nend\n");
    r.read("SubClusterSet 3 4\nIPCTimeout 40\nend\n");
    EXPECT_EQ(subClusters(r.cp()), (std::vector<std::pair<int, int>>{{3, 4}}));
    EXPECT_EQ(r.cp().getIPCTimeout(), 40);
    EXPECT_EQ(r.saved(), "Cluster\n# first\nSubClusterSet 1 2\nIPCTimeout 20\nSubClusterSet 3 4\nIPCTimeout 40\nend\n");

    qv_clusterparams fresh;
    fresh.setIPCTimeout(7);
    fresh.defaultValues();
    qv_datfile dat;
    dat.setClusterParams(&fresh);
    ClusterReader w;
    w.dat.setClusterParams(&fresh);
    EXPECT_EQ(w.saved(), "Cluster\nend\n");
}

// Trailing blanks, tabs and the carriage return are removed, and a line of blanks comes back
// empty. The comment of 2502 characters is not cut. A value can be shorter than its line: the
// script name stops at 255 characters while its line keeps 300.
TEST(ClusterSection, LinesAreKeptWholeAndTrimmed) {
    const std::string longComment = "# " + std::string(2500, 'c');
    ClusterReader r(longComment + "\r\nIPCTimeout 15 \t\r\n\n   \nVornixNodeScript " + std::string(300, 's') +
                    "\nend\n");
    EXPECT_EQ(r.cp().getIPCTimeout(), 15);
    EXPECT_EQ(r.cp().getVornixNodeScript(), std::string(255, 's'));
    EXPECT_EQ(r.saved(),
              "Cluster\n" + longComment + "\nIPCTimeout 15\n\n\nVornixNodeScript " + std::string(300, 's') + "\nend\n");
}

// Lines come out in the order in which their keys were first set. A setter called again changes
// its line in place, so the final setEnabled(false) yields "Enabled 0" at the top and no second
// Enabled line.
TEST(ClusterSection, SettersWriteTheirLines) {
    qv_clusterparams cp;
    cp.setEnabled(true);
    cp.setDefaultPort(6001);
    cp.setDefaultNodeHomeDir("/nodes");
    cp.setDefaultNodeHomeDirFromMaster("/mnt/nodes");
    cp.setVornixNodeScript("n.sh");
    cp.setVornixNodeRebootScript("r.sh");
    cp.setIPCTimeout(11);
    cp.setIPCLogging(2);
    cp.setIPCLogfile("ipc.log");
    // 400 is above the 300 the reader allows; the setter applies no such limit.
    cp.setCheckNodesAliveFreq(400);
    cp.setSecsToWaitForNodeAtStartup(5);
    // Held as a value only: no line is written for it, yet the copy below must carry it.
    cp.setThisSubClusterID(3);
    cp.setSectionAvailable(true);
    cp.setEnabled(false);
    EXPECT_EQ(cp.getCheckNodesAliveFreq(), 400);
    EXPECT_EQ(cp.getThisSubClusterID(), 3);
    qv_clusterparams copy(cp);
    ClusterReader w;
    w.dat.setClusterParams(&copy);
    EXPECT_EQ(w.saved(),
              "Cluster\nEnabled 0\nDefaultPort 6001\nDefaultNodeHomeDir /nodes\n"
              "DefaultNodeHomeDirFromMaster /mnt/nodes\nVornixNodeScript n.sh\n"
              "VornixNodeRebootScript r.sh\nIPCTimeout 11\nIPCLogging 2\nIPCLogfile ipc.log\n"
              "checkNodesAliveFreq 400\nSecsToWaitForNodeAtStartup 5\nend\n");
    EXPECT_EQ(w.cp().getThisSubClusterID(), 3);
    EXPECT_TRUE(w.cp().isSectionAvailable());
}

// "@include" files: their lines stand in place of the "@include" line.
class ClusterInclude : public qvtest::ScratchTreeTest {};

// The file is created in config/ but the line names ../config/, so the path resolves only from a
// directory beside config. Once read, the included lines belong to the section and the "@include"
// line is gone, hence a save writes the lines and not the reference.
TEST_F(ClusterInclude, IncludedLinesAreReadAndWrittenInPlace) {
    tree().write("config/nodes.inc", "# nodes\nSubClusterSet 1 8\nIPCLogging 3\n");
    ClusterReader r("Enabled 1\n@include ../config/nodes.inc\nIPCTimeout 20\nend\nOptions\n");
    EXPECT_TRUE(r.cp().isEnabled());
    EXPECT_EQ(subClusters(r.cp()), (std::vector<std::pair<int, int>>{{1, 8}}));
    EXPECT_EQ(r.cp().getIPCTimeout(), 20);
    EXPECT_EQ(r.codes(), std::vector<int>{1543});
    EXPECT_EQ(r.errorText(1), entryWarning("IPCLogging 3"));
    EXPECT_EQ(r.rest, "Options\n");
    EXPECT_EQ(r.saved(), "Cluster\nEnabled 1\n# nodes\nSubClusterSet 1 8\nIPCLogging 3\nIPCTimeout 20\nend\n");
}

// What follows "end" in the included file is dropped, while the outer text after the "@include"
// line stays in the stream, its own end line included.
TEST_F(ClusterInclude, EndInsideAnIncludedFileEndsTheSection) {
    tree().write("config/short.inc", "IPCTimeout 12\nend\nIPCTimeout 13\n");
    ClusterReader r("@include\t../config/short.inc\nIPCTimeout 99\nend\n");
    EXPECT_EQ(r.cp().getIPCTimeout(), 12);
    EXPECT_EQ(r.rest, "IPCTimeout 99\nend\n");
    EXPECT_EQ(r.saved(), "Cluster\nIPCTimeout 12\nend\n");
}

// A failed "@include" makes the configuration invalid, unlike a range warning, but reading goes on
// and still takes the IPCTimeout after it. The failed line is not kept for write-back.
TEST_F(ClusterInclude, MissingOrUnreadableFilesAreErrors) {
    struct Case {
        const char* line;
        int code;
        const char* text;
    } cases[] = {
        {"@include ../config/none.inc", 260, "Cannot find file '../config/none.inc'"},
        {"@include", 260, "Cannot find file ''"},
        {"@include ../config/nodes.inc  ", 260, "Cannot find file '../config/nodes.inc  '"},
    };
    // With this file in place, the last case can fail only because its two trailing blanks count
    // as part of the name.
    tree().write("config/nodes.inc", "IPCTimeout 12\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ClusterReader r(std::string(c.line) + "\nIPCTimeout 14\nend\n");
        ASSERT_EQ(r.codes(), std::vector<int>{c.code});
        EXPECT_EQ(r.errorText(1), c.text);
        EXPECT_FALSE(r.dat.isValid());
        EXPECT_EQ(r.cp().getIPCTimeout(), 14);
        EXPECT_EQ(r.saved(), "Cluster\nIPCTimeout 14\nend\n");
    }
    // Root can open a file whatever its permission bits, so the check works only for other users.
    if (geteuid() != 0) {
        tree().write("config/locked.inc", "IPCTimeout 12\n");
        ASSERT_EQ(chmod(tree().path("config/locked.inc").c_str(), 0), 0);
        ClusterReader r("@include ../config/locked.inc\nend\n");
        ASSERT_EQ(r.codes(), std::vector<int>{256});
        EXPECT_EQ(r.errorText(1), "Failed to open file ../config/locked.inc for r");
    }
}

// Only one level of inclusion: an "@include" inside an included file is
// reported and skipped, and the rest of that file is still read.
TEST_F(ClusterInclude, NestedIncludeIsReportedAndSkipped) {
    // The file exists, so following the nested line would make IPCTimeout 77 instead of the
    // default 10.
    tree().write("config/inner.inc", "IPCTimeout 77\n");
    tree().write("config/outer.inc", "IPCLogging 1\n@include ../config/inner.inc  \ncheckNodesAliveFreq 45\n");
    ClusterReader r("@include ../config/outer.inc\nDefaultPort 7000\nend\n");
    ASSERT_EQ(r.codes(), std::vector<int>{1543});
    EXPECT_EQ(r.errorText(1), entryWarning("@include ../config/inner.inc"));
    EXPECT_TRUE(r.dat.isValid());
    EXPECT_EQ(r.cp().getIPCTimeout(), 10);
    EXPECT_EQ(r.cp().getIPCLogging(), 1);
    EXPECT_EQ(r.cp().getCheckNodesAliveFreq(), 45);
    EXPECT_EQ(r.cp().getDefaultPort(), 7000);
    EXPECT_EQ(r.saved(), "Cluster\nIPCLogging 1\ncheckNodesAliveFreq 45\nDefaultPort 7000\nend\n");
}

// The whole configuration file: both sections read through the top-level
// reader and written back, the included lines moved into the section.
TEST_F(ClusterInclude, WholeFileRoundTrip) {
    tree().write("config/cluster.inc", "MasterComputerName master,10.0.0.1:5002\nSubClusterSet 2 4\n");
    tree().write("config/vornix.dat",
                 "# Vornix server\n"
                 "Options\n"
                 "MailTransport 7\n"
                 "ErrorLogFile ../logs/errors.txt\n"
                 "end\n"
                 "# cluster\n"
                 "Cluster\n"
                 "Enabled 0\n"
                 "@include ../config/cluster.inc\n"
                 "end\n");
    // The constructor reads the file at once, so its success is checked before any section is
    // used.
    qv_datfile dat("../config/vornix.dat", 1, nullptr);
    ASSERT_TRUE(dat.isValid()) << dat.getLastErrorString();
    EXPECT_EQ(dat.getVornixOptions()->getErrorLogFile(), "../logs/errors.txt");
    EXPECT_EQ(dat.getClusterParams()->getMasterComputer()->getInetAddress(), "10.0.0.1");
    EXPECT_EQ(subClusters(*dat.getClusterParams()), (std::vector<std::pair<int, int>>{{2, 4}}));
    dat.save_file();
    ASSERT_TRUE(dat.isValid()) << dat.getLastErrorString();
    // Cluster is written ahead of Options although it was read after it. The two comment lines
    // keep their places, one at the top and one between the sections, so "# cluster" now stands
    // above Options.
    EXPECT_EQ(tree().read("config/vornix.dat"),
              "# Vornix server\n"
              "Cluster\n"
              "Enabled 0\n"
              "MasterComputerName master,10.0.0.1:5002\n"
              "SubClusterSet 2 4\n"
              "end\n"
              "# cluster\n"
              "Options\n"
              "MailTransport 7\n"
              "ErrorLogFile ../logs/errors.txt\n"
              "end\n");
}
