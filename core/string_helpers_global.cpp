// The common runtime's string helpers: the same routines at global scope.
#include "string_helpers.h"

// Gives callers at global scope the string routines of kelvrida_internal: each wrapper passes its
// arguments straight on, so results and edge cases are decided there. Only
// translateSingleCharacters does its own work here, a bounded copy that replaces one character.
char* movePointerToStartOfNextLine(char* text) { return kelvrida_internal::movePointerToStartOfNextLine(text); }
const char* movePointerToStartOfNextLine(const char* text) {
    return kelvrida_internal::movePointerToStartOfNextLine(text);
}
int queltoStrnicmp(const char* a, const char* b, int n) { return kelvrida_internal::queltoStrnicmp(a, b, n); }
int queltoStrcasecmp(const char* a, const char* b) { return kelvrida_internal::queltoStrcasecmp(a, b); }
bool isEmptyLine(const char* line) { return kelvrida_internal::isEmptyLine(line); }
void stripTrailingSpaces(char* text) { kelvrida_internal::stripTrailingSpaces(text); }
char* skipLeadingCharacters(char* text, const char* set) { return kelvrida_internal::skipLeadingCharacters(text, set); }
const char* skipLeadingCharacters(const char* text, const char* set) {
    return kelvrida_internal::skipLeadingCharacters(text, set);
}
char* reverseStr(char* text, bool swapBrackets) { return kelvrida_internal::reverseStr(text, swapBrackets); }
const char* strchr_end(const char* text, int c, const char* end) { return kelvrida_internal::strchr_end(text, c, end); }
const char* findEOLFast(const char* text, bool trimSpaces, const char* breaks) {
    return kelvrida_internal::findEOLFast(text, trimSpaces, breaks);
}
const char* strpbrk_end(const char* text, const char* set, const char* end) {
    return kelvrida_internal::strpbrk_end(text, set, end);
}
std::string escapeString(std::string text) { return kelvrida_internal::escapeString(text); }

// The buffer must hold count + 1 bytes, because the terminator comes on top of count: "a-b-c" with
// count 3 and '-' to '_' gives "a_b" and writes to[3].
char* translateSingleCharacters(const char* from, char* to, int count, char oldChar, char newChar) {
    if (to == nullptr) return to;
    int i = 0;
    if (from != nullptr) {
        // Testing count before from[i] keeps an unterminated source from being read past count
        // characters; a zero or negative count copies nothing.
        for (; i < count && from[i] != '\0'; ++i) {
            to[i] = from[i] == oldChar ? newChar : from[i];
        }
    }
    // With a null source i is still 0, so the result is an empty string.
    to[i] = '\0';
    return to;
}
