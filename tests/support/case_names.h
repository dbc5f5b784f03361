// Test support: stable, readable names for value-parameterized tests. A
// parameter struct carries a `name`: the name generator below makes the test
// name from it, and a PrintTo beside the struct (where gtest looks for it)
// prints it, so that no test name or listing shows a struct's raw bytes,
// which differ from build to build.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace qvtest {

// The text as a gtest name: every character other than a letter, a digit
// or '_' becomes '_'.
std::string testNameOf(const std::string& text);

// Name generator for INSTANTIATE_TEST_SUITE_P over cases with a `name`.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return testNameOf(info.param.name);
    }
};

}  // namespace qvtest
