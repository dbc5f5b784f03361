// The answer stream of qv-falnoquist: every line a command prints on
// standard output goes through the one buffered C stream stdout, so the
// numbered messages the library shows there stay in order with the answers.
// Answers are flushed when the command ends, before the usage text goes to
// the error stream, and by the message layer before it ends the process.
#pragma once

#include <string>

// Gives standard output a buffer of its own, large enough that long reports
// go out in few writes; a terminal keeps the line buffering it has. Called
// once, before anything is written.
void prepareAnswers();

// Writes one answer line (the text and a newline) to standard output.
void answer(const std::string& line);

// Hands everything buffered so far to standard output.
void flushAnswers();
