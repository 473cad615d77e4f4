// For the benchmarks on the test host: the program's globals live for one run, so each
// measurement runs in a process of its own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

template <typename F>
void InOwnProcess(F measure) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    measure();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}
