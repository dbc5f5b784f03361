// The link-number scrambler.
#include "encrypt.h"

#include <cstdio>
#include <cstring>

#include "sherror.h"

namespace {

const char* const kUnit = "encrypt";
// Must exceed LINK_NUMBER_POSITIONS, because the length checks compare with that constant and not
// with this size.
const size_t kResultBufferSize = 100;

enum ScrambleMode { SCRAMBLE = 0, UNSCRAMBLE = 1, UNSCRAMBLE_UNLESS_DIGITS = 2 };

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The index of c in row `position`, or -1.
int indexInRow(int position, char c) {
    const char* row = kelvrida_internal::linkNumberTable[position];
    for (int d = 0; d < kelvrida_internal::LINK_NUMBER_DIGITS; ++d)
        if (row[d] == c) return d;
    return -1;
}

// Empty text counts as all digits.
bool allDigits(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (!isDigit(text[i])) return false;
    return true;
}

}  // namespace

// Replaces each digit by the character in the row of its position and the column of its value, so
// equal digits can come out differently at different positions. Other characters pass unchanged.
// The result lives in a static buffer that the next call overwrites; text longer than the table
// gives null.
char* encryptNumber(const char* number) {
    static char result[kResultBufferSize];
    const size_t length = strlen(number);
    if (length > static_cast<size_t>(kelvrida_internal::LINK_NUMBER_POSITIONS)) return nullptr;
    for (size_t i = 0; i < length; ++i) {
        const char c = number[i];
        result[i] = isDigit(c) ? kelvrida_internal::linkNumberTable[i][c - '0'] : c;
    }
    result[length] = '\0';
    return result;
}

// Reverses encryptNumber by finding each character's column in the row of its position. One
// character absent from its row makes the whole result null. The static buffer is separate from
// encryptNumber's, so that function's result can be passed in directly.
char* decryptNumber(const char* scrambled) {
    static char result[kResultBufferSize];
    const size_t length = strlen(scrambled);
    if (length > static_cast<size_t>(kelvrida_internal::LINK_NUMBER_POSITIONS)) return nullptr;
    for (size_t i = 0; i < length; ++i) {
        const int digit = indexInRow(static_cast<int>(i), scrambled[i]);
        if (digit < 0) return nullptr;
        result[i] = static_cast<char>('0' + digit);
    }
    result[length] = '\0';
    return result;
}

void kelvrida_internal::printLinkNumberTableDuplications(const char (*table)[LINK_NUMBER_DIGITS + 1], int rows) {
    for (int row = 0; row < rows; ++row)
        for (int a = 0; a < LINK_NUMBER_DIGITS; ++a)
            for (int b = 0; b < LINK_NUMBER_DIGITS; ++b)
                if (a != b && table[row][a] == table[row][b])
                    printf("Duplication in line %d, chars %d and %d\n", row, a, b);
}

void checkEncyptionDuplications() {
    kelvrida_internal::printLinkNumberTableDuplications(kelvrida_internal::linkNumberTable,
                                                        kelvrida_internal::LINK_NUMBER_POSITIONS);
}

int encryptIntRelFilename(const char* in, char* out, int mode) {
    const size_t inLength = strlen(in);
    // memmove permits in and out to be the same buffer. out needs room for the whole name; the
    // rewrite below keeps its length.
    memmove(out, in, inLength + 1);

    const char* result = nullptr;
    char* lastF = strrchr(out, 'F');
    const char* lastDot = strrchr(out, '.');
    size_t numberLength = 0;
    // The number lies between the last F and the next dot: "dirF/xF123.gif" gives "123". Without a
    // dot after that F, result stays null and the call fails.
    if (lastF && lastDot && lastDot > lastF) {
        char number[kelvrida_internal::LINK_NUMBER_POSITIONS + 1];
        numberLength = strcspn(lastF + 1, ".");
        if (numberLength > static_cast<size_t>(kelvrida_internal::LINK_NUMBER_POSITIONS))
            numberLength = kelvrida_internal::LINK_NUMBER_POSITIONS;
        memcpy(number, lastF + 1, numberLength);
        number[numberLength] = '\0';
        switch (mode) {
        case SCRAMBLE: result = encryptNumber(number); break;
        case UNSCRAMBLE: result = decryptNumber(number); break;
        case UNSCRAMBLE_UNLESS_DIGITS:
            // Plain digits are left as they are; pointing result at the text already in out marks
            // that no copy is needed.
            result = allDigits(number, numberLength) ? lastF + 1 : decryptNumber(number);
            break;
        default: break;
        }
    }
    // Also reached for an unknown mode or a number that could not be converted; out then still
    // holds the unchanged copy of in.
    if (!result) {
        ShowError(ERR_FAILED_TO_ENCRYPT, -1, __LINE__, kUnit);
        return 0;  // reached only when the message does not end the process
    }
    // Copies without the NUL, so the extension after the number survives.
    if (result != lastF + 1) memcpy(lastF + 1, result, numberLength);
    return 1;
}
