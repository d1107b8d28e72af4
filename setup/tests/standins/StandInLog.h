#pragma once
// The record that the stand-in programs keep of how they were started: one
// line per event, appended to the file that STANDIN_LOG names.
#include <windows.h>

#include <string>

// The command line's parameters after the program name, joined by blanks.
std::wstring StandInParameters();

// Appends "fields" and a line break to the log, when STANDIN_LOG is set.
void AppendStandInLog(const std::wstring& fields);
