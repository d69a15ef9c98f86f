// Runs the built game as a separate process and captures what it writes and how it ends.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

ProcessResult runProcess(const std::string& program, const ProcessOptions& options) {
  ProcessResult result;
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(errPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    for (const auto& name : options.unset) unsetenv(name.c_str());
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
      _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : options.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
  fcntl(errPipe[0], F_SETFL, O_NONBLOCK);

  if (options.whileRunning) options.whileRunning(pid);

  int status = 0;
  bool reaped = false;
  const auto deadline = start + options.timeout;
  char buffer[4096];
  while (true) {
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    poll(fds, 2, 20);
    ssize_t n;
    while ((n = read(outPipe[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
    while ((n = read(errPipe[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, n);
    if (!reaped && waitpid(pid, &status, WNOHANG) == pid) {
      reaped = true;
      result.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (reaped) {
      // Drain what is left in the pipes, then stop.
      while ((n = read(outPipe[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
      while ((n = read(errPipe[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, n);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      reaped = true;
      result.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      break;
    }
  }
  close(outPipe[0]);
  close(errPipe[0]);
  if (!result.timedOut && WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  }
  return result;
}
