// throughput_bench: the converter's CPU time and memory, side by side with
// `cp` of its output (the cost of writing that much text), with io_alone
// (the converter's own reads and writes with no text made: the least any
// conversion costs this way) and with the straightforward baseline
// converter.
//
//   throughput_bench [SAMPLES] [ROUNDS]     defaults: 3600000 samples, 31 rounds
//
// Four deterministic inputs: SAMPLES random codes, SAMPLES samples of a
// realistic signal (a slow wave with noise), 4,000 samples of that signal
// (the size of the bundled example) and ten times SAMPLES random codes. For
// each it runs the converter, `cp` of its dat.txt and io_alone in turn each
// round (for the first input also the straightforward baseline converter),
// in an order shuffled afresh each round from a fixed seed, and prints the median CPU time
// (user + system) of each and the ratios; the small input gets three times
// the rounds, the long one a third (at least five). Then it compares the peak resident memory of
// the first and the long input. Each figure is printed beside its target
// for the reader to compare; nothing fails on a figure. POSIX only.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Usage {
    double cpu_seconds;
    double wall_seconds;
    long max_rss_kib;
};

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "throughput_bench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// Runs `argv` in `dir` with standard output on /dev/null; returns its usage.
// Started with posix_spawn, so the child's usage is the program's own: a
// forked copy of this process would add the cost of its copied memory.
Usage run(const std::string& dir, const std::vector<std::string>& argv)
{
    const double start = now();
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0 ||
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) != 0 ||
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) != 0) {
        fail("posix_spawn_file_actions");
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t child = -1;
    if (const int error = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ)) {
        errno = error;
        fail("posix_spawn " + argv[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        fail("wait4");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "throughput_bench: %s failed (status %d)\n", argv[0].c_str(), status);
        std::exit(1);
    }
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), now() - start, usage.ru_maxrss};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The order of the `turns` runs of round `round`: a shuffle seeded by the
// round, so that each program runs after every other about as often. (A
// rotation would not do: each program would always follow the same one,
// and what that one leaves behind, a file's dirty pages or a cold cache,
// would weigh on it alone.)
std::vector<int> turn_order(int turns, int round)
{
    std::vector<int> order(static_cast<std::size_t>(turns));
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 shuffler(static_cast<std::mt19937::result_type>(round));
    std::shuffle(order.begin(), order.end(), shuffler);
    return order;
}

void make_input(const std::string& dir, long samples, const char* kind)
{
    run(dir, {MAKE_SAMPLES_PROGRAM, "datl.bin", std::to_string(samples), kind, "42"});
}

void make_dir(const std::string& dir)
{
    if (mkdir(dir.c_str(), 0755) != 0) {
        fail("mkdir " + dir);
    }
}

// One input, converted by the converter, copied by cp (its dat.txt), read
// and written by io_alone and, if asked, converted by the baseline, in turn
// each round in an order of its own (turn_order). Prints medians and ratios; returns the converter's peak RSS.
long compare(const std::string& dir, long samples, const char* kind, int rounds, bool with_baseline,
             double target)
{
    const std::string baseline_dir = dir + "/baseline";
    make_dir(dir);
    make_dir(baseline_dir);
    make_input(dir, samples, kind);
    make_input(baseline_dir, samples, kind);
    run(dir, {DATL2TXT_PROGRAM});
    run(dir, {"cp", "dat.txt", "reference.txt"});

    std::printf("%ld %s samples, %d rounds, CPU time = user + system, medians\n", samples, kind, rounds);
    std::vector<double> converter, copy, io_alone, baseline, converter_wall, copy_wall;
    long rss = 0;
    const int turns = with_baseline ? 4 : 3;
    for (int round = 0; round < rounds; ++round) {
        for (const int turn : turn_order(turns, round)) {
            switch (turn) {
            case 0: {
                unlink((dir + "/dat.txt").c_str());
                const Usage u = run(dir, {DATL2TXT_PROGRAM});
                converter.push_back(u.cpu_seconds);
                converter_wall.push_back(u.wall_seconds);
                rss = std::max(rss, u.max_rss_kib);
                break;
            }
            case 1: {
                unlink((dir + "/copy.txt").c_str());
                const Usage u = run(dir, {"cp", "reference.txt", "copy.txt"});
                copy.push_back(u.cpu_seconds);
                copy_wall.push_back(u.wall_seconds);
                break;
            }
            case 2:
                unlink((dir + "/io-alone.txt").c_str());
                io_alone.push_back(run(dir, {IO_ALONE_PROGRAM}).cpu_seconds);
                break;
            default:
                unlink((baseline_dir + "/dat.txt").c_str());
                baseline.push_back(run(baseline_dir, {BASELINE_PROGRAM}).cpu_seconds);
                break;
            }
        }
    }
    const double c = median(converter);
    const double p = median(copy);
    std::printf("  converter  %8.2f ms CPU  (%7.2f ms wall)\n", c * 1e3, median(converter_wall) * 1e3);
    std::printf("  cp output  %8.2f ms CPU  (%7.2f ms wall)\n", p * 1e3, median(copy_wall) * 1e3);
    std::printf("  converter / cp        %6.2f x   (target: at most %.1f)\n", c / p, target);
    const double io = median(io_alone);
    std::printf("  I/O alone  %8.2f ms CPU  (the converter's reads and writes, no text made)\n", io * 1e3);
    std::printf("  I/O alone / cp        %6.2f x   (converter / I/O alone %.2f x)\n", io / p, c / io);
    if (with_baseline) {
        const double b = median(baseline);
        std::printf("  baseline   %8.2f ms CPU\n", b * 1e3);
        std::printf("  baseline / converter  %6.1f x\n", b / c);
    }
    return rss;
}

} // namespace

int main(int argc, char** argv)
{
    const long samples = argc > 1 ? std::atol(argv[1]) : 3600000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 31;
    char dir_template[] = "/tmp/datl2txt-bench-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) {
        fail("mkdtemp");
    }
    const std::string dir = dir_template;

    const long rss_short = compare(dir + "/random", samples, "random", rounds, true, 1.0);
    compare(dir + "/signal", samples, "signal", rounds, false, 1.0);
    compare(dir + "/small", 4000, "signal", rounds * 3, false, 0.8);
    const long rss_long = compare(dir + "/long", samples * 10, "random", std::max(rounds / 3, 5), false, 1.0);
    std::printf("peak resident memory: %ld KiB for %ld samples, %ld KiB for %ld samples (difference %ld KiB;"
                " target: at most 16384 KiB, flat)\n",
                rss_short, samples, rss_long, samples * 10, rss_long - rss_short);

    const std::string cleanup = "rm -rf '" + dir + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
