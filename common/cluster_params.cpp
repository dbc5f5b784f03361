// Flat legacy copies of the cluster settings, and the cluster role file.
#include "CLUSTER_PARAMS.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "file_replace.h"
#include "numbers.h"
#include "posix_io.h"
#include "qv_clusterparams.h"
#include "qv_computeraddress.h"
#include "qv_fileutil.h"

using quelto_varnhal::qv_clusterparams;
using quelto_varnhal::qv_computeraddress;

const char* const iamDotDatFileName = "../config/iam.dat";

namespace {

const int kDefaultNodeOperatingSystem = 2;  // "Windows_NT"

// Reads the first integer of the role file (leading white space skipped,
// anything after the number ignored); -2 when it holds none. A number beyond
// the range of an int saturates.
int readRoleNumber(FILE* file) {
    // At most 63 bytes are read, leaving one for the terminator, so the number has to lie within
    // them.
    char text[64];
    const size_t got = kelvrida_internal::readFromStream(file, text, sizeof text - 1);
    text[got] = '\0';
    // Set beforehand, because this value is what remains when the text holds no number.
    int value = CLUSTER_IAM_NONE;
    kelvrida_internal::readNumber(text, value);
    return value;
}

}  // namespace

// The size is that of the whole buffer, terminator included: with size 4, "abcdef" is stored as
// "abc". A null source gives an empty text, and a size of 0 writes nothing.
void copyToFixedText(char* destination, unsigned int size, const char* source) {
    if (size == 0) return;
    if (!source) source = "";
    size_t n = std::strlen(source);
    if (n > size - 1) n = size - 1;
    std::memcpy(destination, source, n);
    destination[n] = '\0';
}

// The defaults are the field initialisers of the record.
void COMPUTER_ADDRESS::defaultValues() { *this = COMPUTER_ADDRESS(); }

// Resets the record first, so fields other than the two names and the port hold defaults and not
// values from an earlier use.
void COMPUTER_ADDRESS::copyFrom(const qv_computeraddress* address) {
    defaultValues();
    copyToFixedText(inetAddress, sizeof inetAddress, address->getInetAddress().c_str());
    copyToFixedText(hostName, sizeof hostName, address->getHostName().c_str());
    port = static_cast<uint16_t>(address->getPort());
}

// A bytewise copy works because the record is flat. Copying onto itself is skipped, since memcpy
// must not be given overlapping areas.
void COMPUTER_ADDRESS::copyFrom(const COMPUTER_ADDRESS* other) {
    if (other != this) std::memcpy(static_cast<void*>(this), other, sizeof *this);
}

// Resets the computer records as well; defaultSettings() alone leaves the master computer and the
// node table untouched.
void CLUSTER_PARAMS::defaultValues() {
    masterComputer.defaultValues();
    for (COMPUTER_ADDRESS& node : nodes) node.defaultValues();
    defaultSettings();
}

// Used on its own at start-up, when the computer records already have their defaults. It also
// reads the role file through setIamParameter(), so it does more than assign constants.
void CLUSTER_PARAMS::defaultSettings() {
    enabled = 0;
    iam = CLUSTER_IAM_NONE;
    numNodes = 0;
    spare1 = 0;
    IPCTimeout = 10;
    IPCLogging = 0;
    copyToFixedText(IPCLogfile, sizeof IPCLogfile, "../logs/IPC.log");
    secsToWaitForNodeAtStartup = 60;
    defaultNodeOS = kDefaultNodeOperatingSystem;
    defaultPort = 5001;
    copyToFixedText(defaultNodeHomeDir, sizeof defaultNodeHomeDir, "/VornixNode");
    defaultNodeHomeDirFromMaster[0] = '\0';
    totalProcessors = 0;
    checkNodesAliveFreq = 30;
    vornixNodeScript[0] = '\0';
    vornixNodeRebootScript[0] = '\0';
    spare2 = 1;
    copyToFixedText(nodeListFile, sizeof nodeListFile, "../config/nodelist.txt");
    numSubClusters = 1;
    for (int& limit : subClusterMaxCPU) limit = 0;
    thisSubClusterID = 0;
    setIamParameter(iam);
}

// The section must not be null. The node table, its count and the processor total are left alone:
// fillClusterParamsFromNodeList() sets those, and it reads the enabled flag, the node list path
// and the node defaults stored here, so it has to run after this. The role comes from the role
// file, not from the section.
bool CLUSTER_PARAMS::copyFrom(const qv_clusterparams* section) {
    enabled = section->isEnabled() ? 1 : 0;
    setIamParameter(iam);
    masterComputer.copyFrom(section->getMasterComputer());
    IPCTimeout = section->getIPCTimeout();
    IPCLogging = section->getIPCLogging();
    copyToFixedText(IPCLogfile, sizeof IPCLogfile, section->getIPCLogfile().c_str());
    secsToWaitForNodeAtStartup = section->getSecsToWaitForNodeAtStartup();
    defaultNodeOS = static_cast<int>(section->getDefaultNodeOS());
    defaultPort = section->getDefaultPort();
    copyToFixedText(defaultNodeHomeDir, sizeof defaultNodeHomeDir, section->getDefaultNodeHomeDir().c_str());
    copyToFixedText(defaultNodeHomeDirFromMaster, sizeof defaultNodeHomeDirFromMaster,
                    section->getDefaultNodeHomeDirFromMaster().c_str());
    checkNodesAliveFreq = section->getCheckNodesAliveFreq();
    copyToFixedText(vornixNodeScript, sizeof vornixNodeScript, section->getVornixNodeScript().c_str());
    copyToFixedText(vornixNodeRebootScript, sizeof vornixNodeRebootScript,
                    section->getVornixNodeRebootScript().c_str());
    copyToFixedText(nodeListFile, sizeof nodeListFile, "../config/nodelist.txt");

    numSubClusters = section->getNumberOfSubClusters();
    // Cleared first, so a sub-cluster that the new section doesn't list keeps no limit from an
    // earlier copy.
    for (int& limit : subClusterMaxCPU) limit = 0;
    for (int i = 0; i < numSubClusters; ++i) {
        const int id = section->getSubClusterID(i);
        // Limits are indexed by sub-cluster ID, not by position: if entry 0 has ID 3 and a limit
        // of 8, slot 3 becomes 8. An ID outside the array is skipped.
        if (id >= 0 && id < MAX_SUB_CLUSTERS) subClusterMaxCPU[id] = section->getSubClusterMaxCPU(i);
    }
    thisSubClusterID = section->getThisSubClusterID();
    return true;
}

// Starts from no role, so a missing file, a file without a number or a number other than the two
// accepted roles all end as CLUSTER_IAM_NONE.
void setIamParameter(CLUSTER_IAM& role) {
    role = CLUSTER_IAM_NONE;
    if (!doesFileExist(iamDotDatFileName)) return;
    // A file that exists but cannot be read ends the process (message 12).
    FILE* file = open_file(iamDotDatFileName, "r", true);
    if (!file) return;
    const int value = readRoleNumber(file);
    std::fclose(file);
    if (value == CLUSTER_IAM_SECOND_ROLE || value == CLUSTER_IAM_NODE) role = static_cast<CLUSTER_IAM>(value);
}

void updateIamDotDatFile(int role) {
    int current = CLUSTER_IAM_NONE;
    if (doesFileExist(iamDotDatFileName)) {
        // Unlike setIamParameter(), this passes false, and a null file is treated as holding no
        // role.
        FILE* file = open_file(iamDotDatFileName, "r", false);
        if (file) {
            current = readRoleNumber(file);
            std::fclose(file);
        }
    }
    // Compares the raw number, not a checked role, so a file holding an unknown number is replaced
    // when it differs. Asking for CLUSTER_IAM_NONE when there is no file creates none.
    if (role == current) return;
    kelvrida_internal::replaceFileWhole(iamDotDatFileName, std::to_string(role));
}
