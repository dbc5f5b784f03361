// Number reading and writing for the values of a results file, always in the
// C conventions whatever the caller's locale; every results reader uses them.
#include "results_numbers.h"

#include "numbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace kelvrida_internal {

namespace {

// One C numeric locale for the whole process, made on first use.
locale_t cNumericLocale()
{
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

double readResultsDouble(const char* text)
{
    if (text == nullptr)
        return 0.0;
    const locale_t c = cNumericLocale();
    const double value = c != static_cast<locale_t>(0) ? strtod_l(text, nullptr, c)
                                                       : strtod(text, nullptr);
    return std::isfinite(value) ? value : 0.0;
}

int readResultsInt(const char* text)
{
    // Blanks, a sign and digits, saturated to an int; 0 without a number.
    return text == nullptr ? 0 : leadingInt(text);
}

std::string formatResultsFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return std::string();
    char buffer[512];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return std::string();
    return std::string(buffer, r.ptr);
}

}  // namespace kelvrida_internal
