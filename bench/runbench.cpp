// quillon-bench: makes the largest recordings, exports each with the real quillon-export and
// prints, per type, the input and CSV sizes, the lines, the wall time, the MB/s of CSV
// written and the peak resident memory, beside the floor of the machine in the same run (the
// time to copy a file of the same CSV size with cp) and the time of the same copy synced to
// the disk (dd with conv=fsync), which the export's own sync of its CSV cannot beat. With
// --callgrind it also counts the instructions per CSV line of each exporter under valgrind.
// Every timed program runs pinned to one processor (the one quillon-bench starts on, or
// --cpu N; --cpu -1 pins nothing); the fastest and the median of the runs are printed, and
// the export's processor time (user and system) of its median run.
//
//   quillon-bench --export PATH [--work DIR] [--runs N] [--cpu N] [--callgrind]
//
// Exit status 1 when a target is missed: CSV of runs and communication logs in at most 10
// times the copy floor, live data in at most 20 times and, in its fastest run, in at most 2.5
// times the synced copy's fastest; peak memory below twice the recording's size plus 32 MiB;
// with --callgrind, live data in at most 200 instructions per CSV line.

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/largerecordings.h"
#include "tests/support/scratchdir.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;

struct Options {
    std::string exportBinary;
    std::string work = "bench-data";
    int runs = 5;
    int cpu = -2; // -2: the processor this program starts on; -1: none
    bool callgrind = false;
};

struct Recording {
    std::string type;
    std::string file;
    std::function<testsupport::Bytes()> make;
    double timeFactor;           // most times the copy floor
    double syncFactor;           // most times the synced copy, fastest runs; 0: none
    double mostPerLine;          // most instructions per CSV line; 0: none
    // For callgrind: a smaller recording where the largest would take too long, and an empty
    // one whose count is the fixed cost of a run.
    std::function<testsupport::Bytes()> makeCounted;
    std::function<testsupport::Bytes()> makeEmpty;
};

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
    double cpuSeconds = 0; // user and system time of the child
};

// The processor every timed child is pinned to; -1 for none.
int pinnedCpu = -1;

// Runs argv as a child; wall time, processor time and the child's peak resident memory.
Run runChild(const std::vector<std::string>& argv, bool quiet = true)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        if (pinnedCpu >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(pinnedCpu, &set);
            (void)::sched_setaffinity(0, sizeof set, &set);
        }
        if (quiet) {
            std::FILE* devnull = std::fopen("/dev/null", "w");
            if (devnull != nullptr) {
                ::dup2(::fileno(devnull), STDOUT_FILENO);
                ::dup2(::fileno(devnull), STDERR_FILENO);
            }
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    Run run;
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

// Runs argv through a fresh quillon-bench process (--measure), which starts it and reports
// its wall time and peak memory. A child forked straight from this process would count this
// process's memory (the recordings made here) in its peak, whatever it uses itself.
Run measuredRun(const std::vector<std::string>& argv, const std::string& work)
{
    const std::string report = work + "/measure.out";
    std::vector<std::string> measuring{"/proc/self/exe", "--measure", report, "--"};
    measuring.insert(measuring.end(), argv.begin(), argv.end());
    Run run;
    if (runChild(measuring).status != 0)
        return run;
    std::ifstream in(report);
    in >> run.seconds >> run.peakKiB >> run.status >> run.cpuSeconds;
    return run;
}

// --measure REPORT -- PROGRAM ARGS...: runs the program and writes "seconds peakKiB status
// cpuSeconds".
int measureMode(int argc, char** argv)
{
    if (argc < 5 || std::string(argv[3]) != "--")
        return 2;
    const Run run = runChild(std::vector<std::string>(argv + 4, argv + argc));
    std::ofstream out(argv[2], std::ios::trunc);
    out << run.seconds << ' ' << run.peakKiB << ' ' << run.status << ' ' << run.cpuSeconds << '\n';
    return out ? 0 : 1;
}

// The median of runs of argv, each after removing remove (a fresh destination every time),
// with the peak memory of them all and the time of the fastest.
struct Timing {
    Run median;
    double fastestSeconds = 0;
};

Timing timedRuns(const std::vector<std::string>& argv, const std::string& remove, int runs,
                 const std::string& work)
{
    std::vector<Run> all;
    for (int i = 0; i < runs; ++i) {
        std::error_code ignored;
        fs::remove(remove, ignored);
        all.push_back(measuredRun(argv, work));
    }
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    Timing timing{all[all.size() / 2], all.front().seconds};
    for (const Run& run : all)
        timing.median.peakKiB = std::max(timing.median.peakKiB, run.peakKiB);
    return timing;
}

Run medianRun(const std::vector<std::string>& argv, const std::string& remove, int runs,
              const std::string& work)
{
    return timedRuns(argv, remove, runs, work).median;
}

std::uintmax_t countLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    std::uintmax_t lines = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        lines += static_cast<std::uintmax_t>(std::count(buffer.data(), buffer.data() + in.gcount(), '\n'));
    }
    return lines;
}

std::string findProgram(const std::string& name)
{
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        const std::string path = dir + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// Instructions of one export under callgrind (its "summary:" line), or nothing.
std::optional<double> countInstructions(const std::string& valgrind, const std::string& exportBinary,
                                        const std::string& source, const std::string& work)
{
    const std::string out = work + "/callgrind.out";
    const std::string csv = work + "/callgrind.csv";
    std::error_code ignored;
    fs::remove(out, ignored);
    const Run run = runChild({valgrind, "--tool=callgrind", "--callgrind-out-file=" + out, exportBinary, "--force",
                              "-o", csv, source});
    if (run.status != 0)
        return std::nullopt;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("summary:", 0) == 0)
            return std::strtod(line.c_str() + 8, nullptr);
    return std::nullopt;
}

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--export" && i + 1 < argc)
            options.exportBinary = argv[++i];
        else if (a == "--work" && i + 1 < argc)
            options.work = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--cpu" && i + 1 < argc)
            options.cpu = std::atoi(argv[++i]);
        else if (a == "--callgrind")
            options.callgrind = true;
        else
            return std::nullopt;
    }
    if (options.exportBinary.empty())
        return std::nullopt;
    return options;
}

double mebibytes(std::uintmax_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--measure")
        return measureMode(argc, argv);
    const std::optional<Options> parsed = parse(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "usage: %s --export PATH [--work DIR] [--runs N] [--cpu N] [--callgrind]\n",
                     argv[0]);
        return 2;
    }
    const Options& options = *parsed;
    const std::string exportBinary = fs::absolute(options.exportBinary).string();
    fs::create_directories(options.work);
    const std::string cp = findProgram("cp");
    const std::string dd = findProgram("dd");

    const std::vector<Recording> recordings{
        {"power/torque", "dyno-65535.pdb", [] { return bench::largePowerTorqueRun(bench::kMostRecords); },
         10, 0, 0, [] { return bench::largePowerTorqueRun(bench::kMostRecords); },
         [] { return bench::largePowerTorqueRun(0); }},
        {"acceleration", "accel-65535.pdb", [] { return bench::largeAccelerationRun(bench::kMostRecords); },
         10, 0, 0, [] { return bench::largeAccelerationRun(bench::kMostRecords); },
         [] { return bench::largeAccelerationRun(0); }},
        {"comm. log", "comlog-65535.pdb", [] { return bench::largeCommunicationLog(bench::kMostRecords); },
         10, 0, 0, [] { return bench::largeCommunicationLog(bench::kMostRecords); },
         [] { return bench::largeCommunicationLog(0); }},
        {"live data", "live-1000000.pdb", [] { return bench::largeLiveDataLog(bench::kMostLiveSamples); },
         20, 2.5, 200, [] { return bench::largeLiveDataLog(100000); },
         [] { return bench::largeLiveDataLog(0); }},
    };

    pinnedCpu = options.cpu == -2 ? ::sched_getcpu() : options.cpu;
    std::printf("quillon-bench: %s, %d runs each (fastest and median), %s, copy floor: %s of a file of the "
                "CSV's size, synced copy: dd conv=fsync\n\n",
                exportBinary.c_str(), options.runs,
                pinnedCpu >= 0 ? ("pinned to processor " + std::to_string(pinnedCpu)).c_str() : "not pinned",
                cp.c_str());
    std::printf("%-13s %11s %11s %9s %8s %8s %7s %8s %8s %6s %8s %8s %6s %6s %7s %8s %7s\n", "type",
                "input B", "CSV B", "lines", "min ms", "med ms", "cpu ms", "peak MiB", "copy ms", "x copy",
                "sync min", "sync med", "x sync", "(med)", "target", "RSS lim.", "verdict");
    bool allMet = true;
    for (const Recording& recording : recordings) {
        const std::string source = options.work + "/" + recording.file;
        testsupport::writeBytes(source, recording.make());
        const std::string csv = options.work + "/" + fs::path(recording.file).stem().string() + ".csv";
        const Timing exportTiming = timedRuns({exportBinary, "--force", "-o", csv, source}, csv, options.runs,
                                              options.work);
        const Run& exported = exportTiming.median;
        if (exported.status != 0) {
            std::printf("%-13s export failed with status %d\n", recording.type.c_str(), exported.status);
            allMet = false;
            continue;
        }
        const std::uintmax_t inputBytes = fs::file_size(source);
        const std::uintmax_t csvBytes = fs::file_size(csv);
        const std::uintmax_t lines = countLines(csv);
        const std::string copy = options.work + "/copy-floor.csv";
        const Run copied = medianRun({cp, csv, copy}, copy, options.runs, options.work);
        const std::vector<std::string> syncedCopy{dd, "if=" + csv, "of=" + copy, "bs=64K", "conv=fsync",
                                                  "status=none"};
        const Timing synced = dd.empty() ? Timing{} : timedRuns(syncedCopy, copy, options.runs, options.work);
        const double ratio = exported.seconds / copied.seconds;
        const double rssLimitMiB = 2 * mebibytes(inputBytes) + 32;
        const double peakMiB = static_cast<double>(exported.peakKiB) / 1024.0;
        const bool hasSynced = synced.median.status == 0 && synced.fastestSeconds > 0;
        const double syncRatio = hasSynced ? exportTiming.fastestSeconds / synced.fastestSeconds : 0.0;
        const double medianSyncRatio = hasSynced ? exported.seconds / synced.median.seconds : 0.0;
        const bool syncMet = recording.syncFactor == 0 || (hasSynced && syncRatio <= recording.syncFactor);
        const bool met = ratio <= recording.timeFactor && syncMet && peakMiB < rssLimitMiB;
        allMet = allMet && met;
        char target[16];
        if (recording.syncFactor > 0)
            std::snprintf(target, sizeof target, "%.0fx,%.1fs", recording.timeFactor, recording.syncFactor);
        else
            std::snprintf(target, sizeof target, "%.0fx", recording.timeFactor);
        std::printf("%-13s %11ju %11ju %9ju %8.1f %8.1f %7.1f %8.1f %8.2f %6.1f %8.2f %8.2f %6.2f %6.2f %7s "
                    "%8.1f %7s\n",
                    recording.type.c_str(), inputBytes, csvBytes, lines, exportTiming.fastestSeconds * 1000,
                    exported.seconds * 1000, exported.cpuSeconds * 1000, peakMiB, copied.seconds * 1000,
                    ratio, synced.fastestSeconds * 1000, synced.median.seconds * 1000, syncRatio,
                    medianSyncRatio, target, rssLimitMiB, met ? "met" : "MISSED");
    }
    std::printf("(target: most times the copy floor, median runs; with s, most times the synced copy, "
                "fastest runs)\n");

    // The live-data log into a SQLite database, against its CSV export: each run makes the
    // database afresh.
    {
        const std::string source = options.work + "/live-1000000.pdb";
        const std::string csv = options.work + "/live-1000000.csv";
        const std::string database = options.work + "/live-1000000.sqlite";
        const Run exported =
            medianRun({exportBinary, "--force", "-o", csv, source}, csv, options.runs, options.work);
        const Run imported = medianRun({exportBinary, "--format", "sqlite", "-o", database, source}, database,
                                       options.runs, options.work);
        constexpr double kDatabaseFactor = 4;
        if (exported.status != 0 || imported.status != 0) {
            std::printf("\ndatabase: the export failed (status %d, %d)\n", exported.status, imported.status);
            allMet = false;
        } else {
            const double ratio = imported.seconds / exported.seconds;
            const bool met = ratio <= kDatabaseFactor;
            allMet = allMet && met;
            std::printf("\n%-13s %11s %11s %9s %9s %8s %9s %7s %9s\n", "database", "DB B", "CSV ms", "DB ms",
                        "x CSV", "target", "peak MiB", "CSV MiB", "verdict");
            std::printf("%-13s %11ju %11.1f %9.1f %9.1f %7.0fx %9.1f %7.1f %9s\n", "live data",
                        static_cast<std::uintmax_t>(fs::file_size(database)), exported.seconds * 1000,
                        imported.seconds * 1000, ratio, kDatabaseFactor,
                        static_cast<double>(imported.peakKiB) / 1024.0,
                        static_cast<double>(exported.peakKiB) / 1024.0, met ? "met" : "MISSED");
        }
    }

    if (options.callgrind) {
        const std::string valgrind = findProgram("valgrind");
        if (valgrind.empty()) {
            std::printf("\ncallgrind: valgrind is not installed\n");
        } else {
            std::printf("\ninstructions per CSV line (callgrind; the count of an export of the same type without "
                        "records is taken off)\n");
            std::printf("%-13s %11s %9s %16s %14s %8s %9s\n", "type", "records", "lines", "instructions",
                        "per line", "target", "verdict");
            for (const Recording& recording : recordings) {
                const std::string counted = options.work + "/counted.pdb";
                const std::string empty = options.work + "/empty.pdb";
                testsupport::writeBytes(counted, recording.makeCounted());
                testsupport::writeBytes(empty, recording.makeEmpty());
                const std::optional<double> full = countInstructions(valgrind, exportBinary, counted, options.work);
                const std::uintmax_t lines = countLines(options.work + "/callgrind.csv") - 2;
                const std::optional<double> base = countInstructions(valgrind, exportBinary, empty, options.work);
                if (!full || !base || lines == 0) {
                    std::printf("%-13s callgrind run failed\n", recording.type.c_str());
                    continue;
                }
                const std::string size = recording.type == "live data" ? "100000 samples" : "65535";
                const double perLine = (*full - *base) / static_cast<double>(lines);
                const bool met = recording.mostPerLine == 0 || perLine <= recording.mostPerLine;
                allMet = allMet && met;
                char target[16] = "";
                if (recording.mostPerLine > 0)
                    std::snprintf(target, sizeof target, "%.0f", recording.mostPerLine);
                std::printf("%-13s %11s %9ju %16.0f %14.0f %8s %9s\n", recording.type.c_str(), size.c_str(),
                            lines, *full - *base, perLine, target,
                            recording.mostPerLine > 0 ? (met ? "met" : "MISSED") : "");
            }
        }
    }
    std::printf("\n%s\n", allMet ? "every target met" : "a target was MISSED");
    return allMet ? 0 : 1;
}
