// The process-wide Options and clusterParams objects.
//
// They are built before every other object of the program with static
// storage (init_priority 101 is the first priority available to programs), so
// a constructor anywhere that raises a numbered message already finds them,
// whatever order the linker gives the other units; they are destroyed after
// all of those.
#include "qv_globals.h"

__attribute__((init_priority(101))) quelto_varnhal::qv_vornixoptions Options;
__attribute__((init_priority(101))) quelto_varnhal::qv_clusterparams clusterParams;
