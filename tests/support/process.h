// Runs the built game as a separate process and captures what it writes and how it ends.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
  bool exited = false;    // ended by exit() rather than by a signal or a timeout
  int status = -1;        // its exit status when `exited`
  bool timedOut = false;  // still running at the deadline, then killed
  std::string out;        // everything written to standard output
  std::string err;        // everything written to standard error
  double seconds = 0.0;   // from start to end
};

struct ProcessOptions {
  std::vector<std::string> arguments;                            // after the program name
  std::vector<std::pair<std::string, std::string>> environment;  // set on top of ours
  std::vector<std::string> unset;                                // removed from ours
  std::string workingDirectory;                                  // empty: the current one
  std::chrono::milliseconds timeout{10000};
  // Called with the child's pid once it has started; may signal it, sleep, and so on.
  std::function<void(int pid)> whileRunning;
};

ProcessResult runProcess(const std::string& program, const ProcessOptions& options);
