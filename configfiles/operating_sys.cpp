// Names of the node operating systems in the configuration and node list files.
#include "OPERATING_SYS.h"

namespace quelto_varnhal {

const char* const operatingSystemNames[NUMBER_OF_OPERATING_SYS] = {
    "AIX", "Unknown_OS", "Windows_NT", "Irix", "Tru64", "Solaris", "Linux", "LinuxAlpha", "FreeBSD"};

}  // namespace quelto_varnhal
