// The operating systems a cluster node can run, as written in the Cluster
// section of the configuration file and in the cluster node list.
#pragma once

namespace quelto_varnhal {

// Int-sized; a value outside 0 to 8 may be held, it just has no name.
enum OPERATING_SYS : int {
    OS_AIX = 0,
    OS_UNKNOWN = 1,
    OS_WINDOWS_NT = 2,
    OS_IRIX = 3,
    OS_TRU64 = 4,
    OS_SOLARIS = 5,
    OS_LINUX = 6,
    OS_LINUXALPHA = 7,
    OS_FREEBSD = 8
};

// Number of named operating systems (the entries of operatingSystemNames).
constexpr int NUMBER_OF_OPERATING_SYS = 9;

// The name of each value in files, indexed by the value.
extern const char* const operatingSystemNames[NUMBER_OF_OPERATING_SYS];

}  // namespace quelto_varnhal
