#pragma once
// Standard input and output of the console check. Text goes in and out as
// UTF-8 with "\n" line ends; on Windows a console gets UTF-16 (WriteConsoleW)
// and a pipe or file gets CR LF, as Windows tools write them.
#include <optional>
#include <string_view>

#include "common/Secret.h"
#include "common/Text.h"

namespace velmor::cli {

void WriteOut(std::string_view utf8);
void WriteErr(std::string_view utf8);

bool StdinIsTerminal();

// Turns the terminal's echo off (termios; SetConsoleMode on Windows), then
// writes `prompt` to standard error and reads one line; the echo comes back
// even when the user interrupts. nullopt at the end of input.
std::optional<Secret> ReadHiddenLine(std::string_view prompt);

// The first line of standard input, without its line end (a password).
// nullopt when the input is empty.
std::optional<Secret> ReadStdinLine();

}  // namespace velmor::cli
