#pragma once

#include <string>

// The log re-synchronisation step: N actions (a third copies, a third replacements, a third deletions) carried
// out twice in one child process of the application, on two equal pairs of folders: once by ticking every line
// of a simulation's log and pressing the log window's Synchronise, once by a run of the same mode. Prints both
// times side by side; `dir` must not exist and is left for the caller to remove.
// Returns the report's lines; ok is false when a step failed or left a pair unequal.
std::string RunResyncStep(int lines, int repeat, const std::string& dir, bool& ok);

// The child's side: argv holds <lines> <work folder> <result file> (what follows --run-resync).
int RunOneResync(int argc, char** argv);
