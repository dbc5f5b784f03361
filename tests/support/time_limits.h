// Time limits in tests: the sanitizer build runs several times slower than
// the normal one, so a limit meant for the normal build is stretched by
// kSlowdown there.
#pragma once

namespace qvtest {

#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlowdown = 4.0;
#else
constexpr double kSlowdown = 1.0;
#endif

}  // namespace qvtest
