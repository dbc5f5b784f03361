// The one reader of printf conversion directives in the library. The message
// layer, the error list's bounded formatter and the results file's error
// texts each format from a table of their own, and each reads a directive
// ("%", flags, width, precision, length letters, conversion letter) here; a
// dialect says which conversion letters end a directive, which characters
// may stand before the letter, how long a directive may grow and whether
// its parts must stand in the standard order.
#pragma once

#include <cstddef>

namespace kelvrida_internal {

// The length letters of a directive, as the width of the argument they name.
enum class PrintfLength { kNone, kChar, kShort, kLong, kLongLong, kIntMax, kSize, kPtrDiff, kLongDouble };

struct PrintfDialect {
    const char* conversions;  // letters that end a directive
    const char* inner;        // characters that may stand before the letter; null: any
    std::size_t maxLength;    // a directive with this many characters ('%' included) before
                              // its letter is dropped; 0: no limit
    bool standardOrder;       // flags, width, precision, length: in this order or no directive
};

enum class PrintfScan {
    kConversion,     // a directive ending in a conversion letter
    kNotConversion,  // a character that may not stand in a directive, or parts out of order
    kTooLong,        // maxLength characters read without a conversion letter
    kFormatEnded     // the format ends inside the directive
};

struct PrintfDirective {
    PrintfScan scan = PrintfScan::kNotConversion;
    const char* begin = nullptr;  // the '%'
    const char* end = nullptr;    // after the letter (a conversion), else where reading stopped
    char conversion = 0;          // the conversion letter, or 0
    // Length letters, counted wherever they stand: two or more 'l' (or a 'q')
    // name long long, one 'l' long; else the last of 'z', 'j', 't', 'L';
    // else two or more 'h' name char, one 'h' short.
    PrintfLength length = PrintfLength::kNone;
    bool starWidth = false;      // '*' as the width (standard order only)
    bool starPrecision = false;  // '*' as the precision (standard order only)

    // Characters between the '%' and the conversion letter.
    std::size_t innerLength() const { return static_cast<std::size_t>(end - begin) - (conversion ? 2 : 1); }
};

// Reads the directive whose '%' stands at `percent`.
PrintfDirective scanPrintfDirective(const char* percent, const PrintfDialect& dialect);

}  // namespace kelvrida_internal
