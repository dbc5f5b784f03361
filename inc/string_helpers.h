// String helpers over NUL-terminated character arrays and bounded buffers,
// shared by the readers of the server's text files. Two sets with the same
// names: one in kelvrida_internal (used by the class library) and one at
// global scope (used by the common runtime). A routine present in both sets
// behaves the same in both. Do not bring both sets into one scope with a
// using-directive: call the library set qualified (kelvrida_internal::...).
#pragma once

#include <string>

#include "locale_switch.h"

namespace kelvrida_internal {

// printf into a string of whatever length the text needs (vsnprintf, so no
// argument is read with the wrong width and nothing overflows).
std::string formattedText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Position after the first line break (CR, LF, CR LF or LF CR); null when the
// text is null, holds no break, or ends right after it.
char* movePointerToStartOfNextLine(char* text);
const char* movePointerToStartOfNextLine(const char* text);
// 0 when a begins with the n characters of b, ignoring case; -1 otherwise
// (also when both end within the n positions). n <= 0 answers 0.
int queltoStrnicmp(const char* a, const char* b, int n);
// strcasecmp: negative, 0 or positive.
int queltoStrcasecmp(const char* a, const char* b);
// True when the text up to its first CR, LF or end holds only spaces, tabs
// and 0x1A; true for null and for an empty text.
bool isEmptyLine(const char* line);
// Cuts trailing spaces, tabs, CR and LF.
void stripTrailingSpaces(char* text);
// First position whose character is not in the set; null for null.
char* skipLeadingCharacters(char* text, const char* set);
const char* skipLeadingCharacters(const char* text, const char* set);
// Reverses in place; with swapBrackets, ( ) [ ] { } are swapped afterwards.
char* reverseStr(char* text, bool swapBrackets);
// First position in [text, end) holding c (strchr when end is null).
const char* strchr_end(const char* text, int c, const char* end);
// First character of the text in `breaks`; with trimSpaces, moved back over
// the blanks right before it. Null when there is none.
const char* findEOLFast(const char* text, bool trimSpaces, const char* breaks);
// First position in [text, end) whose character is in the set (up to the
// text's NUL when end is null).
const char* strpbrk_end(const char* text, const char* set, const char* end);
// Letters, digits and '_' kept; every other byte as "%xx" (lower-case hex).
std::string escapeString(std::string text);
// First occurrence of needle wholly within the first `length` bytes of
// buffer (which may hold NULs); the buffer itself for a null needle; a
// negative length searches the NUL-terminated text.
char* queltoStrStr(char* buffer, const char* needle, int length);
const char* queltoStrStr(const char* buffer, const char* needle, int length);
// "%xx" sequences back to bytes (non-hex digits count as 0).
std::string unescapeString(std::string text);

}  // namespace kelvrida_internal

// The common runtime's set.
char* movePointerToStartOfNextLine(char* text);
const char* movePointerToStartOfNextLine(const char* text);
int queltoStrnicmp(const char* a, const char* b, int n);
int queltoStrcasecmp(const char* a, const char* b);
bool isEmptyLine(const char* line);
void stripTrailingSpaces(char* text);
char* skipLeadingCharacters(char* text, const char* set);
const char* skipLeadingCharacters(const char* text, const char* set);
char* reverseStr(char* text, bool swapBrackets);
const char* strchr_end(const char* text, int c, const char* end);
const char* findEOLFast(const char* text, bool trimSpaces, const char* breaks);
const char* strpbrk_end(const char* text, const char* set, const char* end);
std::string escapeString(std::string text);
// Copies at most count characters of `from` to `to`, writing newChar where
// oldChar stands; terminates `to` and answers it.
char* translateSingleCharacters(const char* from, char* to, int count, char oldChar, char newChar);
