// Numbers in text, the one reader and writer that every parser of the library
// uses. Always the C locale's rules whatever locale the caller has set (white
// space is " \t\n\v\f\r", the decimal point is '.'), and never undefined
// behaviour: values beyond a type's range, negatives for unsigned types, NaN
// and infinities either saturate or count as no number, as the caller's rule
// says.
#pragma once

#include <cstddef>
#include <string>

namespace kelvrida_internal {

// What may follow the number in the text.
enum class AfterNumber {
    anything,    // the number is the start of the text, as atoi reads it
    blanksOnly,  // only C white space may follow
    nothing      // the number must end the text
};

// A value the target type cannot hold.
enum class OutOfRange {
    saturate,  // the nearest value the type holds (a negative gives 0 for unsigned types)
    noNumber   // the text counts as no number
};

struct NumberRules {
    bool skipLeadingBlanks = true;  // C white space before the number
    bool allowSign = true;          // a leading '+' or '-'
    AfterNumber after = AfterNumber::anything;
    OutOfRange outOfRange = OutOfRange::saturate;
};

// Decimal integers. True when the text holds a number under the rules; the
// value is then stored (saturated as the rules say), and `end`, when given,
// receives the position just after the number's last digit. False leaves
// the value and `end` as they were.
bool readNumber(const char* text, int& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(const char* text, long& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(const char* text, long long& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(const char* text, unsigned& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(const char* text, unsigned long& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(const char* text, unsigned long long& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);

// Reals in plain decimal form (digits, an optional point and fraction, an
// optional exponent). "inf" and "nan" are no number; "0x10" is the number 0
// followed by other text, as for the integers. A
// value beyond the range of a double is infinite: it saturates to the
// largest finite value, or counts as no number, as the rules say.
bool readNumber(const char* text, double& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);

// atoi without its undefined behaviour: leading white space, a sign and
// digits, saturated to an int; 0 when there is no number.
int leadingInt(const char* text);

// A double cut towards zero into an integer type: NaN gives 0, values beyond
// the type's range give its nearest limit (negatives give 0 for unsigned).
int saturatedInt(double value);
long long saturatedLongLong(double value);
size_t saturatedSize(double value);

// Writers: the C locale's form, whatever the caller's locale.
std::string numberText(long long value);
std::string numberText(unsigned long long value);
// `format` is one printf conversion for a double ("%g", "%.4f" ...).
std::string numberText(double value, const char* format);

}  // namespace kelvrida_internal
