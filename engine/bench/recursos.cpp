// recursos PROGRAM [ARGS...]: runs the program (its output to /dev/null), waits for it and
// prints "<CPU microseconds> <peak resident KB> <exit code>" on one line: the figures
// engine/bench/bench.sh compares, from the kernel's own account of the child.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/process/process.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: recursos PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  orva::process::StartOptions o;
  o.argv.assign(argv + 1, argv + argc);
  o.wait = true;
  o.stdoutFile = "/dev/null";
  o.stderrFile = "/dev/null";
  const orva::process::StartResult r = orva::process::start(o);
  if (!r.started) {
    std::fprintf(stderr, "recursos: error: %s\n", r.error.c_str());
    return 1;
  }
  std::printf("%lld %ld %d\n", static_cast<long long>(r.cpuTime.count()), r.maxRssKb, r.exitCode);
  return 0;
}
