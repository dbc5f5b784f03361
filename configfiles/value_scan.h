// Value scanners shared by the Options and Cluster section readers. They
// read numbers the way the scan formats "%*s %d", "%*s %f" and so on take
// them from a section line, but independently of the process locale and
// without undefined behaviour: integers that do not fit saturate, and
// floating-point texts that are not finite count as no number.
#pragma once

#include <string>

namespace kelvrida_internal {

// White space as the scan formats know it: blank, tab, CR, LF, VT, FF.
bool isScanSpace(char c);

// The start of a line's second blank-separated word (the end of the line
// when there is none): leading white space, the first word and the white
// space after it are passed over.
const char* secondWordStart(const char* line);

// "%*s %s" with a width of maxLength: the second word, cut to maxLength
// characters; empty when there is none.
std::string scanSecondWord(const char* line, std::size_t maxLength);

// An optional sign, then decimal digits, saturated to the int range. False
// (out untouched) when no digit follows. `end` receives the position after
// the digits when given.
bool parseDecimalInt(const char* text, int& out, const char** end = nullptr);
// The same with octal digits, read as "%o" reads them into an unsigned int
// (a minus sign negates modulo 2^32; the magnitude saturates).
bool parseOctal(const char* text, unsigned int& out);
// A decimal floating-point number (optional sign, digits, point, exponent)
// at single or double precision; false (out untouched) when none can be
// read, when it is not finite, or when it is too small to be held as
// anything but zero (a zero text is a number).
bool parseFloat(const char* text, float& out);
bool parseDouble(const char* text, double& out);

// atoi without its undefined behaviour: leading white space, an optional
// sign and digits, saturated; 0 when there is no number.
int atoiSaturating(const char* text);

// "%*s %d", "%*s %f", "%*s %lf" and "%*s %o" on a whole line.
bool scanSecondInt(const char* line, int& out);
bool scanSecondFloat(const char* line, float& out);
bool scanSecondDouble(const char* line, double& out);
bool scanSecondOctal(const char* line, unsigned int& out);

// A double converted to a 64-bit integer by truncation toward zero,
// saturated at the type's limits (NaN gives 0).
long long truncateToInt64(double value);

}  // namespace kelvrida_internal
