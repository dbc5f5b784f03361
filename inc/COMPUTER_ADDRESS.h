// One computer of a search cluster as a flat record: the copy of a
// qv_computeraddress that the node list hands out and the socket layer
// connects to, plus the node's own settings and state.
#pragma once

#include <cstdint>

namespace quelto_varnhal {
class qv_computeraddress;
}

struct COMPUTER_ADDRESS {
    COMPUTER_ADDRESS();

    // Every field to its default.
    void defaultValues();
    // Defaults, then the internet address, host name and port of the address.
    void copyFrom(const quelto_varnhal::qv_computeraddress* address);
    // Copies every field.
    void copyFrom(const COMPUTER_ADDRESS* other);

    int numProcessors;                       // processors of the node
    char inetAddress[20];                    // numeric internet address
    char hostName[100];
    uint16_t port;
    int operatingSystem;                     // an OPERATING_SYS value
    unsigned char operatingSystemIsDefault;  // taken from the cluster default
    char homeDir[256];
    unsigned char homeDirIsDefault;
    char homeDirFromMaster[256];             // the home directory as the master sees it
    unsigned char homeDirFromMasterIsDefault;
    int status;                              // node status of the node list (4 = in use)
    int subClusterNumber;
    int allocationValue;                     // set when the node list hands the node out
    int processorsInUse;
};

// Copies a text into a fixed array, cut to the array's size less one.
void copyToFixedText(char* destination, unsigned int size, const char* source);
