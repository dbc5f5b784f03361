// The answer stream of qv-falnoquist (see falnoquist_answer.h).
#include "falnoquist_answer.h"

#include <cstdio>

// A line holding a NUL byte ends there, as it always has.
void answer(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

void flushAnswers() { std::fflush(stdout); }
