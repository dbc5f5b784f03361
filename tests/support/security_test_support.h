// Test support for the security store: the security schema in a scratch
// tree's config/ folder, and security documents written by hand.
#pragma once

#include <string>

#include "scratch_tree.h"

namespace qvtest {

// Copies the installation's security schema to config/vornix_security_1_0.xsd
// of the tree, where the security files' schema location points.
void installSecuritySchema(const ScratchTree& tree);

// A whole security file: the common envelope with root "qvs:<rootName>"
// around `body`.
std::string securityDocument(const std::string& rootName, const std::string& body);

}  // namespace qvtest
