// Helpers shared by the sources of the results file reader.
#pragma once

#include <cstddef>
#include <string>

#include "qv_vornixresfile.h"

namespace kelvrida_internal {

// Fills a printf format with typed arguments; never reads past the arguments
// given (a conversion without an argument is left empty) and never reads an
// argument with the wrong width.
std::string formatResfileText(const char* format, const quelto_varnhal::qv_resfileErrorArg* args, std::size_t count);

}  // namespace kelvrida_internal
