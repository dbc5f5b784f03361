// Numbers in text, the one reader and writer that every parser of the library
// uses. Always the C locale's rules whatever locale the caller has set (white
// space is " \t\n\v\f\r", the decimal point is '.'), and never undefined
// behaviour: values beyond a type's range, negatives for unsigned types, NaN
// and infinities either saturate or count as no number, as the caller's rule
// says.
//
// Every reader takes either a NUL-terminated text or a std::string_view; a
// view reads exactly as a NUL-terminated copy of it would (its first NUL, if
// it holds one, ends it), and nothing past its end is read, so fields of a
// line need no copy.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// Which texts are reals.
enum class RealSyntax {
    // Plain decimal form only: digits, an optional point and fraction, an
    // optional exponent. "inf" and "nan" are no number; "0x10" is the number
    // 0 followed by other text, as for the integers. A value beyond the
    // type's range saturates to its largest finite value or is no number, as
    // `outOfRange` says; with OutOfRange::noNumber a text that is not zero
    // but reads as zero (such as "1e-999") is no number too.
    decimal,
    // Every form strtod takes in the C locale: also "inf", "infinity", "nan"
    // and "nan(...)" in any case, and hexadecimal reals ("0x1.8p3"). The
    // value is the one strtod gives: infinite beyond the type's range,
    // rounded as strtod rounds below it; `outOfRange` does not apply.
    asStrtod
};

struct NumberRules {
    bool skipLeadingBlanks = true;  // C white space before the number
    bool allowSign = true;          // a leading '+' or '-'
    AfterNumber after = AfterNumber::anything;
    OutOfRange outOfRange = OutOfRange::saturate;
    int base = 10;  // integers: any base from 2 to 16, no "0x" or "0" prefix read
    RealSyntax realSyntax = RealSyntax::decimal;
};

// Integers. True when the text holds a number under the rules; the value is
// then stored (saturated as the rules say), and `end`, when given, receives
// the position just after the number's last digit. False leaves the value
// and `end` as they were.
bool readNumber(const char* text, int& value, const NumberRules& rules = NumberRules(), const char** end = nullptr);
bool readNumber(const char* text, long& value, const NumberRules& rules = NumberRules(), const char** end = nullptr);
bool readNumber(const char* text, long long& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(const char* text, unsigned& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(const char* text, unsigned long& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(const char* text, unsigned long long& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);

// Reals, in the syntax the rules name (plain decimal by default).
bool readNumber(const char* text, double& value, const NumberRules& rules = NumberRules(), const char** end = nullptr);
bool readNumber(const char* text, float& value, const NumberRules& rules = NumberRules(), const char** end = nullptr);

// The same readers for a text that need not be NUL-terminated.
bool readNumber(std::string_view text, int& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(std::string_view text, long& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(std::string_view text, long long& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(std::string_view text, unsigned& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(std::string_view text, unsigned long& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(std::string_view text, unsigned long long& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(std::string_view text, double& value, const NumberRules& rules = NumberRules(),
                const char** end = nullptr);
bool readNumber(std::string_view text, float& value, const NumberRules& rules = NumberRules(),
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
