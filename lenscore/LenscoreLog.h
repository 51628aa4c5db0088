// The library's own log, "Lenscore.log": UTF-16 little-endian with a byte-order mark,
// one message and CR LF per line, no time stamp. Called from every thread of the
// library; logging never fails the caller.
#pragma once

#include <string>

// Formats a printf-style message (UTF-8 format text) and appends it to the log file.
// Output longer than LenscoreLogMaxUnits UTF-16 units is cut.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Stores the log file path. A null or empty path is ignored; a path longer than
// LenscoreLogMaxPath characters is refused (returns false) and the old path stays.
bool SetLogFilePath(const wchar_t* path);

// The path in use ("Lenscore.log" in the current directory until one is stored).
std::wstring LogFilePath();

constexpr int LenscoreLogMaxUnits = 4096;  // UTF-16 units of one message
constexpr int LenscoreLogMaxPath = 259;    // characters, the terminator not counted
