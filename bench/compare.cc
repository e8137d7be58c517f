// SPDX-License-Identifier: Apache-2.0
// kit-bench-compare: times two commands against each other in one run.
//
//   kit-bench-compare [-n RUNS] [-w WARMUP] [-o STDOUT_FILE] [-d DIR]
//                     [-s STATUS_A] NAME_A CMD_A... --- NAME_B CMD_B...
//
// The commands run alternately (A, B, A, B, ...) so that drift of the
// machine's state hits both alike. Each run is one fork and exec, timed on
// the monotonic clock from before fork to after the child was reaped, so
// start-up and library loading count. Peak memory is the child's maximum
// resident set size. Standard output goes to STDOUT_FILE (default
// /dev/null), standard input is /dev/null. A run that fails stops the
// benchmark: one that exits with another status than 0, or for command A
// than STATUS_A, which lets A be timed on inputs it must refuse. When KIT_BENCH_SUMMARY names a file, one tab-separated
// line (names, medians in ms, peak RSS in MiB, ratio) is appended to it, from which bench/run prints its closing table.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string name;
  std::vector<std::string> argv;
  std::vector<double> millis;
  std::vector<long> peak_kib;
};

struct Options {
  int runs = 31;
  int warmup = 2;
  std::string stdout_file = "/dev/null";
  std::string dir;
  int status_a = 0;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: kit-bench-compare [-n RUNS] [-w WARMUP] [-o STDOUT_FILE] [-d DIR] [-s STATUS_A] "
               "NAME_A CMD_A... --- NAME_B CMD_B...\n");
  std::exit(2);
}

// Runs `argv` once, which must exit with `want`; returns wall milliseconds
// and peak RSS in KiB.
std::pair<double, long> RunOnce(const std::vector<std::string>& argv, const Options& options, int want = 0) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("wait4");
    std::exit(1);
  }
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != want) {
    std::fprintf(stderr, "kit-bench-compare: %s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  if (n % 2 == 1) return values[n / 2];
  return (values[n / 2 - 1] + values[n / 2]) / 2;
}

Options ParseOptions(int& i, int argc, char** argv) {
  Options options;
  for (; i < argc && argv[i][0] == '-'; i += 2) {
    if (i + 1 >= argc) Usage();
    std::string flag = argv[i];
    std::string value = argv[i + 1];
    if (flag == "-n")
      options.runs = std::atoi(value.c_str());
    else if (flag == "-w")
      options.warmup = std::atoi(value.c_str());
    else if (flag == "-o")
      options.stdout_file = value;
    else if (flag == "-d")
      options.dir = value;
    else if (flag == "-s")
      options.status_a = std::atoi(value.c_str());
    else
      Usage();
  }
  if (options.runs < 1 || options.warmup < 0) Usage();
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  Options options = ParseOptions(i, argc, argv);
  Command a, b;
  Command* current = &a;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "---") == 0 && current == &a) {
      current = &b;
      continue;
    }
    if (current->name.empty())
      current->name = argv[i];
    else
      current->argv.push_back(argv[i]);
  }
  if (a.argv.empty() || b.argv.empty()) Usage();

  for (int w = 0; w < options.warmup; ++w) {
    RunOnce(a.argv, options, options.status_a);
    RunOnce(b.argv, options);
  }
  for (int r = 0; r < options.runs; ++r) {
    for (Command* c : {&a, &b}) {
      auto [ms, kib] = RunOnce(c->argv, options, c == &a ? options.status_a : 0);
      c->millis.push_back(ms);
      c->peak_kib.push_back(kib);
    }
  }
  double median_a = Median(a.millis);
  double median_b = Median(b.millis);
  for (Command* c : {&a, &b}) {
    std::printf("%-16s median %9.3f ms  min %9.3f ms  peak RSS %8.1f MiB  (%d runs)\n", c->name.c_str(),
                Median(c->millis), *std::min_element(c->millis.begin(), c->millis.end()),
                static_cast<double>(Median(c->peak_kib)) / 1024.0, options.runs);
  }
  std::printf("ratio %s/%s = %.3f\n", a.name.c_str(), b.name.c_str(), median_a / median_b);
  if (const char* summary = std::getenv("KIT_BENCH_SUMMARY"); summary != nullptr && *summary != '\0') {
    if (std::FILE* f = std::fopen(summary, "a")) {
      std::fprintf(f, "%s\t%.3f\t%.1f\t%s\t%.3f\t%.1f\t%.3f\t%d\n", a.name.c_str(), median_a,
                   static_cast<double>(Median(a.peak_kib)) / 1024.0, b.name.c_str(), median_b,
                   static_cast<double>(Median(b.peak_kib)) / 1024.0, median_a / median_b, options.runs);
      std::fclose(f);
    }
  }
  return 0;
}
