// One computer of a search cluster as a flat record: the copy of a
// qv_computeraddress that the node list hands out and the socket layer
// connects to, plus the node's own settings and state.
#pragma once

#include <cstdint>

namespace quelto_varnhal {
class qv_computeraddress;
}

struct COMPUTER_ADDRESS {
    // Every field holds its default (below). A constant expression, so that
    // a table of records with static storage is laid out by the compiler
    // and costs nothing at start-up until it is used.
    constexpr COMPUTER_ADDRESS() = default;

    // Every field to its default.
    void defaultValues();
    // Defaults, then the internet address, host name and port of the address.
    void copyFrom(const quelto_varnhal::qv_computeraddress* address);
    // Copies every field.
    void copyFrom(const COMPUTER_ADDRESS* other);

    int numProcessors = 0;               // processors of the node
    char inetAddress[20] = "127.0.0.1";  // numeric internet address
    char hostName[100] = "localhost";
    uint16_t port = 0;
    int operatingSystem = 1;                     // an OPERATING_SYS value ("Unknown_OS")
    unsigned char operatingSystemIsDefault = 0;  // taken from the cluster default
    char homeDir[256] = {};
    unsigned char homeDirIsDefault = 0;
    char homeDirFromMaster[256] = {};  // the home directory as the master sees it
    unsigned char homeDirFromMasterIsDefault = 0;
    int status = 0;  // node status of the node list (4 = in use)
    int subClusterNumber = 0;
    int allocationValue = 0;  // set when the node list hands the node out
    int processorsInUse = 0;
};

// Copies a text into a fixed array, cut to the array's size less one.
void copyToFixedText(char* destination, unsigned int size, const char* source);
