// The process-wide configuration objects of the common runtime: the Options
// and Cluster sections that the message layer, the mail code and the file
// helpers read. They hold their defaults until a read configuration is copied
// into them (reinitOptionsAndParams).
#pragma once

#include "qv_clusterparams.h"
#include "qv_vornixoptions.h"

extern quelto_varnhal::qv_vornixoptions Options;
extern quelto_varnhal::qv_clusterparams clusterParams;
