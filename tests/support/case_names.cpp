// Test support: names of value-parameterized test cases (see case_names.h).
#include "case_names.h"

#include <cctype>

namespace qvtest {

std::string testNameOf(const std::string& text) {
    std::string name = text;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

}  // namespace qvtest
