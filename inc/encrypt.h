// The link-number scrambler: the number of a results file name of the form
// F<number>.dat, as it stands in links that are mailed or shown, scrambled
// and unscrambled through the table of link_number_table.h.
#pragma once

#include "link_number_table.h"

// The scrambled number in a static buffer overwritten by the next call, or
// null when the number is longer than 10 characters. A digit d at position i
// becomes row i's character d; other characters are copied unchanged.
char* encryptNumber(const char* number);
// The plain number in a static buffer overwritten by the next call, or null
// when the text is longer than 10 characters or a character at position i is
// not in row i.
char* decryptNumber(const char* scrambled);
// Prints "Duplication in line %d, chars %d and %d\n" for every pair of equal
// characters within a row of the table; a sound table prints nothing.
void checkEncyptionDuplications();
// Copies the file name to `out` (which holds at least strlen(in) + 1 bytes)
// and scrambles (mode 0) or unscrambles (mode 1) the number after its last
// 'F'; mode 2 unscrambles unless the number is all digits. Answers 1; a name
// that cannot be handled ends the process with message 86.
int encryptIntRelFilename(const char* in, char* out, int mode);

namespace kelvrida_internal {
// The check of checkEncyptionDuplications over any table of the same shape.
void printLinkNumberTableDuplications(const char (*table)[LINK_NUMBER_DIGITS + 1], int rows);
}  // namespace kelvrida_internal
