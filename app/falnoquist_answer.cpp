// The answer stream of qv-falnoquist (see falnoquist_answer.h).
#include "falnoquist_answer.h"

#include <unistd.h>

#include <cstdio>

namespace {

const std::size_t kAnswerBuffer = 64 * 1024;

}  // namespace

void prepareAnswers() {
    if (::isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, nullptr, _IOFBF, kAnswerBuffer);
}

// A line holding a NUL byte ends there, as it always has.
void answer(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

void flushAnswers() { std::fflush(stdout); }
