// Memory shortage: every built function, called with its largest accepted
// arguments, in a child process under a ladder of address-space limits
// (RLIMIT_AS); every rung must answer a result or the out-of-memory value,
// never end in a signal. The same for kalvo printing and reading large data.
//
// The rungs of a function give the call so much address space beyond what
// the child holds once its arguments are made; kalvo's rungs are the whole
// process's limit. AddressSanitizer reserves terabytes of shadow memory, so
// the sanitizer build skips these tests.
//
// A new function joins by a row of kLargest: its name and its largest
// accepted arguments (for a function whose work grows faster than its
// data, the largest that a call finishes in about a second). A built
// function without a row fails the test. LADDER_PROBE=1 runs each row once
// without a limit and prints its answer, time and peak memory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/registry.h"
#include "tests/support/answer_checks.h"
#include "tests/support/lcg.h"
#include "tests/support/pack_call.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr int64_t kMB = int64_t(1) << 20;
// Headroom of a function's call, and kalvo's whole address space.
const std::vector<int64_t> kFunctionRungs = {16 * kMB, 64 * kMB, 128 * kMB, 256 * kMB, 512 * kMB,
                                             1024 * kMB, 2048 * kMB};
const std::vector<int64_t> kKalvoRungs = {32 * kMB, 64 * kMB, 128 * kMB, 256 * kMB, 512 * kMB,
                                          1024 * kMB, 2048 * kMB};
// Children running at once: each may touch up to its rung of memory.
constexpr int kParallel = 4;

// --- arguments

using Args = std::vector<const Anyval*>;
using Maker = std::function<Args(kt::Pack&)>;

// n values in [-1, 1) from a fixed linear congruential sequence.
std::vector<double> samples(int64_t n, uint32_t seed = 1) {
    std::vector<double> v(static_cast<size_t>(n));
    kt::Lcg g(seed);
    for (double& x : v) x = double(g.next()) / 2147483648.0 - 1.0;
    return v;
}

const Anyval* column(kt::Pack& p, int64_t n, uint32_t seed = 1) { return p.column(samples(n, seed)); }
const Anyval* complex_column(kt::Pack& p, int64_t n) { return p.column(samples(n, 1), samples(n, 2)); }
const Anyval* matrix(kt::Pack& p, int rows, int cols) {
    return p.matrix(rows, cols, samples(int64_t(rows) * cols));
}
// The result of a call that the rows build on (a section matrix).
const Anyval* made(kt::Pack& p, const std::string& name, const Args& args) {
    const kt::Result r = p.call(name, args);
    return r.value;
}
const Anyval* butter200(kt::Pack& p) { return made(p, "butter", {p.scalar(200)}); }
const Anyval* digital200(kt::Pack& p) { return made(p, "iirlow", {butter200(p), p.scalar(0.1)}); }

constexpr int64_t N = 8000000;  // the size limit of the pack

// A low-pass design of n taps on a grid of 4 points per tap: pass band
// 0 ... 0.2, stop band 0.3 ... 0.5.
Args remez_design(kt::Pack& p, int n) {
    std::vector<double> f, d, w;
    const int points = 4 * n;
    for (int i = 0; i < points; ++i) {
        const double x = i < points / 2 ? 0.2 * i / (points / 2 - 1) : 0.3 + 0.2 * (i - points / 2) / (points / 2 - 1);
        f.push_back(x);
        d.push_back(x <= 0.2 ? 1.0 : 0.0);
        w.push_back(1.0);
    }
    return {p.column(f), p.column(d), p.column(w), p.scalar(n)};
}

struct Largest {
    const char* name;
    Maker args;
};

const std::vector<Largest> kLargest = {
    // windows
    {"blackman", [](kt::Pack& p) { return Args{p.scalar(N)}; }},
    {"hamming", [](kt::Pack& p) { return Args{p.scalar(N)}; }},
    {"hanning", [](kt::Pack& p) { return Args{p.scalar(N)}; }},
    {"nuttall", [](kt::Pack& p) { return Args{p.scalar(N)}; }},
    {"taprect", [](kt::Pack& p) { return Args{p.scalar(N)}; }},
    {"triangular", [](kt::Pack& p) { return Args{p.scalar(N)}; }},
    {"setwindow", [](kt::Pack& p) { return Args{p.scalar(0)}; }},
    // FIR designs
    {"lowpass", [](kt::Pack& p) { return Args{p.scalar(0.2), p.scalar(N)}; }},
    {"highpass", [](kt::Pack& p) { return Args{p.scalar(0.2), p.scalar(N - 1)}; }},
    {"bandpass", [](kt::Pack& p) { return Args{p.scalar(0.1), p.scalar(0.3), p.scalar(N)}; }},
    {"bandstop", [](kt::Pack& p) { return Args{p.scalar(0.1), p.scalar(0.3), p.scalar(N - 1)}; }},
    {"remez", [](kt::Pack& p) { return remez_design(p, 4095); }},
    // IIR prototypes, designs and evaluation
    {"bessel", [](kt::Pack& p) { return Args{p.scalar(35), p.scalar(1)}; }},
    {"butter", [](kt::Pack& p) { return Args{p.scalar(200)}; }},
    {"cheby1", [](kt::Pack& p) { return Args{p.scalar(200), p.scalar(0.5)}; }},
    {"cheby2", [](kt::Pack& p) { return Args{p.scalar(200), p.scalar(1.5), p.scalar(10)}; }},
    {"iirlow", [](kt::Pack& p) { return Args{butter200(p), p.scalar(0.1)}; }},
    {"iirhigh", [](kt::Pack& p) { return Args{butter200(p), p.scalar(0.1)}; }},
    {"iirpass", [](kt::Pack& p) { return Args{butter200(p), p.scalar(0.1), p.scalar(0.2)}; }},
    {"iirstop", [](kt::Pack& p) { return Args{butter200(p), p.scalar(0.1), p.scalar(0.2)}; }},
    {"gain", [](kt::Pack& p) { return Args{digital200(p), p.scalar(0.05)}; }},
    {"response", [](kt::Pack& p) { return Args{column(p, N / 8), digital200(p), p.scalar(N / 8)}; }},
    // convolution and correlation: results of N rows
    {"convol", [](kt::Pack& p) { return Args{column(p, N / 2), column(p, N / 2, 2)}; }},
    {"correl", [](kt::Pack& p) { return Args{column(p, N / 2), column(p, N / 2, 2)}; }},
    {"covar", [](kt::Pack& p) { return Args{column(p, N / 2), column(p, N / 2, 2)}; }},
    {"deconvol", [](kt::Pack& p) { return Args{column(p, N - 5), p.column({1, 0.5, 0.25, 0.125, 0.0625})}; }},
    {"twodconvol", [](kt::Pack& p) { return Args{matrix(p, 2826, 2826), matrix(p, 3, 3)}; }},
    // spectra
    {"pspectrum", [](kt::Pack& p) { return Args{column(p, N), p.scalar(2), p.scalar(0.5)}; }},
    {"cspectrum", [](kt::Pack& p) { return Args{column(p, N), column(p, N, 2), p.scalar(2), p.scalar(0.5)}; }},
    {"coherence", [](kt::Pack& p) { return Args{column(p, N), column(p, N, 2), p.scalar(2), p.scalar(0.5)}; }},
    {"snr", [](kt::Pack& p) { return Args{column(p, N), column(p, N, 2), p.scalar(2), p.scalar(0.5)}; }},
    // column conditioners
    {"detrend", [](kt::Pack& p) { return Args{complex_column(p, N)}; }},
    {"expsmooth", [](kt::Pack& p) { return Args{complex_column(p, N), p.scalar(0.5)}; }},
    {"movavg", [](kt::Pack& p) { return Args{complex_column(p, N), p.scalar(1000)}; }},
    {"quantize", [](kt::Pack& p) { return Args{complex_column(p, N), p.scalar(16)}; }},
    {"recenter", [](kt::Pack& p) { return Args{complex_column(p, N)}; }},
    // autoregressive models and lag correlations
    {"burg", [](kt::Pack& p) { return Args{column(p, N), p.scalar(16)}; }},
    {"yulew", [](kt::Pack& p) { return Args{column(p, N), p.scalar(16)}; }},
    {"lcorr", [](kt::Pack& p) { return Args{column(p, 30000), column(p, 30000, 2)}; }},
    {"plcorr", [](kt::Pack& p) { return Args{column(p, 20000)}; }},
    // transforms
    {"chirpz", [](kt::Pack& p) { return Args{column(p, N / 2), p.scalar(0), p.scalar(0.5), p.scalar(0.5 / (N / 2))}; }},
    {"dht", [](kt::Pack& p) { return Args{column(p, N)}; }},
    {"idht", [](kt::Pack& p) { return Args{column(p, N)}; }},
    {"hilbert", [](kt::Pack& p) { return Args{column(p, N)}; }},
    {"costr", [](kt::Pack& p) { return Args{column(p, N / 2)}; }},
    {"icostr", [](kt::Pack& p) { return Args{column(p, N / 2)}; }},
    {"sintr", [](kt::Pack& p) { return Args{column(p, N / 2)}; }},
    {"isintr", [](kt::Pack& p) { return Args{column(p, N / 2)}; }},
    {"dwavelet", [](kt::Pack& p) { return Args{column(p, 1 << 22)}; }},
    {"idwavelet", [](kt::Pack& p) { return Args{column(p, 1 << 22)}; }},
    {"walsh", [](kt::Pack& p) { return Args{p.scalar(12), p.scalar(4095)}; }},
    // parametric windows and noise
    {"gaussian", [](kt::Pack& p) { return Args{p.scalar(N), p.scalar(3)}; }},
    {"kaiser", [](kt::Pack& p) { return Args{p.scalar(N), p.scalar(8)}; }},
    {"cheby", [](kt::Pack& p) { return Args{p.scalar(20001), p.scalar(100)}; }},
    {"costaper", [](kt::Pack& p) { return Args{p.scalar(N), p.scalar(0.5)}; }},
    {"whiten", [](kt::Pack& p) { return Args{p.scalar(N)}; }},
    {"gaussn", [](kt::Pack& p) { return Args{p.scalar(N)}; }},
    {"onefn", [](kt::Pack& p) { return Args{p.scalar(N)}; }},
    // magnitude and phase
    {"mag", [](kt::Pack& p) { return Args{complex_column(p, N)}; }},
    {"phase", [](kt::Pack& p) { return Args{complex_column(p, N)}; }},
    {"makeri", [](kt::Pack& p) { return Args{column(p, N), column(p, N, 2)}; }},
    {"phasecor", [](kt::Pack& p) { return Args{column(p, N)}; }},
    // filtering, median and two-dimensional correlation
    {"fftfilt", [](kt::Pack& p) { return Args{column(p, N), column(p, 101, 2), p.scalar(4096)}; }},
    {"medfilt1d", [](kt::Pack& p) { return Args{column(p, N), p.scalar(1001)}; }},
    {"correl2d", [](kt::Pack& p) { return Args{matrix(p, 2828, 2828), matrix(p, 63, 63)}; }},
    // rate change
    {"interpolate", [](kt::Pack& p) { return Args{column(p, N / 4), p.scalar(4)}; }},
    {"resample", [](kt::Pack& p) { return Args{column(p, N / 4), p.scalar(2), p.scalar(8)}; }},
    {"multirate", [](kt::Pack& p) { return Args{column(p, N / 2), p.scalar(3), p.scalar(2)}; }},
    // cepstra, short-time transform and time-frequency distributions (the
    // complex cepstrum's unwrapping grows with jumps times length)
    {"cepstrum", [](kt::Pack& p) { return Args{column(p, N)}; }},
    {"ccepstrum", [](kt::Pack& p) { return Args{column(p, 131072)}; }},
    {"stft", [](kt::Pack& p) { return Args{column(p, N / 4), p.scalar(1024), p.scalar(256), p.scalar(4)}; }},
    {"timecorr", [](kt::Pack& p) {
         return Args{column(p, 65536), p.string("wigner"), p.scalar(256), p.scalar(8)};
     }},
    {"timefreq", [](kt::Pack& p) {
         return Args{column(p, 65536), p.string("wigner"), p.scalar(256), p.scalar(8)};
     }},
};

const Largest* row_of(const std::string& name) {
    for (const Largest& l : kLargest)
        if (name == l.name) return &l;
    return nullptr;
}

// --- children

// Address space the process holds now.
int64_t address_space() {
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// What a child reports by its exit status.
enum Answer : int { Result = 0, OutOfMemory = 1, OtherError = 2, CheckFailed = 3, NoArguments = 4 };

// Failures the running test has recorded so far; a child inherits its
// parent's, so only those it adds are its own.
int failures_so_far() {
    const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed();
    return n;
}

// The call of a row in this (child) process with `headroom` bytes of
// address space beyond what its arguments take; headroom 0 sets no limit.
[[noreturn]] void child_call(const Largest& row, int64_t headroom, bool probe) {
    const int inherited = failures_so_far();
    kt::Pack p;
    const Args args = row.args(p);
    for (const Anyval* a : args)
        if (!a || a->tag == TAG_ERROR) _exit(NoArguments);
    if (headroom > 0) {
        const rlimit lim{rlim_t(address_space() + headroom), rlim_t(address_space() + headroom)};
        if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(NoArguments);
    }
    const auto t0 = std::chrono::steady_clock::now();
    const kt::Result r = p.call(row.name, args);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Answer a = Result;
    if (failures_so_far() > inherited || !kt::malformed_answer(r, int(args.size()), row.name).empty())
        a = CheckFailed;
    else if (r.is_oom() || (r.is_error() && r.message() == "out of memory"))
        a = OutOfMemory;
    else if (r.is_error())
        a = OtherError;
    if (probe) {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        std::fprintf(stderr, "%-12s %6.2f s  peak %5ld MB  %s\n", row.name, seconds, u.ru_maxrss / 1024,
                     r.is_error() ? ("error: " + r.message()).c_str()
                     : r.is_matrix() ? (std::to_string(r.rows()) + "x" + std::to_string(r.cols())).c_str()
                                     : "scalar");
    }
    std::fflush(nullptr);
    _exit(a);
}

struct Job {
    std::string what;
    std::function<void()> child;                  // runs in the child, never returns
    std::function<void(int status)> check;        // the child's wait status
};

// Runs every job in a child of its own, kParallel at a time.
void run_jobs(std::vector<Job>& jobs) {
    std::map<pid_t, size_t> running;
    size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && int(running.size()) < kParallel) {
            std::fflush(nullptr);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0) << "fork failed";
            if (pid == 0) jobs[next].child();
            running[pid] = next++;
        }
        int status = 0;
        const pid_t pid = wait(&status);
        ASSERT_GT(pid, 0);
        const auto it = running.find(pid);
        if (it == running.end()) continue;
        jobs[it->second].check(status);
        running.erase(it);
    }
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    const char* names[] = {"a result", "out of memory", "another error value", "a failed check",
                           "arguments that could not be made"};
    const int code = WEXITSTATUS(status);
    return code >= 0 && code <= 4 ? names[code] : "exit status " + std::to_string(code);
}

TEST(MemoryLadder, EveryBuiltFunctionAnswersUnderEveryLimit) {
    if (kSanitized) GTEST_SKIP() << "AddressSanitizer reserves its shadow memory";
    const bool probe = std::getenv("LADDER_PROBE") != nullptr;
    std::vector<Job> jobs;
    for (int i = 0; i < numFuncs; ++i) {
        const sFunctionEntry& e = theUfn[i];
        if (!e.entry) continue;
        const std::string name = e.name->text;
        const Largest* row = row_of(name);
        if (!row) {
            ADD_FAILURE() << name << " is built but has no row of largest arguments in kLargest";
            continue;
        }
        if (probe) {
            jobs.push_back({name, [row] { child_call(*row, 0, true); }, [](int) {}});
            continue;
        }
        // The top rung first: the arguments must give a result there.
        jobs.push_back({name, [row] { child_call(*row, kFunctionRungs.back(), false); },
                        [name](int status) {
                            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == Result)
                                << name << " with 2 GB of headroom answered " << describe(status);
                        }});
        for (size_t k = 0; k + 1 < kFunctionRungs.size(); ++k) {
            const int64_t rung = kFunctionRungs[k];
            jobs.push_back({name, [row, rung] { child_call(*row, rung, false); },
                            [name, rung](int status) {
                                const bool ok = WIFEXITED(status) && (WEXITSTATUS(status) == Result ||
                                                                      WEXITSTATUS(status) == OutOfMemory);
                                EXPECT_TRUE(ok) << name << " with " << rung / kMB << " MB of headroom answered "
                                                << describe(status);
                            }});
        }
    }
    run_jobs(jobs);
}

// --- FFTW's planner and transforms under a limit
//
// FFTW allocates on its own while it plans and executes, and aborts the
// process when an allocation fails. The calls below reach the numeric-
// utility library's and the Fourier library's transforms; each is called
// under limits in steps of 32 KB across the point where its plan is made:
// from 512 KB below the smallest headroom that gives a result (found by
// bisection) to 128 KB above it, and at 16 evenly spaced limits below that,
// since a call may run short after its plan was made and still have a
// result at more (the Fourier library's prime-length transforms did).

bool gives_result(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == Result; }

// A kernel of 2000 lags for the kernel-matrix form (3 rows: the time
// smoothing of each lag).
const Anyval* kernel_2000(kt::Pack& p) { return p.matrix(3, 2000, samples(3 * 2000, 3)); }

const std::vector<Largest> kPlanned = {
    // the transform of a 4000 x 2000 lag matrix, one column per time step
    {"timefreq", [](kt::Pack& p) { return Args{column(p, 2000), p.string("wigner"), p.scalar(4000), p.scalar(1)}; }},
    {"timefreq", [](kt::Pack& p) { return Args{column(p, 2000), p.string("custom"), p.scalar(1), kernel_2000(p)}; }},
    // a kernel large enough for the correlation through transforms
    {"correl2d", [](kt::Pack& p) { return Args{matrix(p, 300, 300), matrix(p, 63, 63)}; }},
    // the Fourier library's transforms of the prime length 250007 = 3 + 250004
    // frequencies, for which FFTW takes about 25 MB of its own
    {"chirpz", [](kt::Pack& p) { return Args{column(p, 3), p.scalar(0), p.scalar(0.5), p.scalar(0.5 / 250004)}; }},
};

TEST(MemoryLadder, TransformsAnswerAcrossTheLimitWherePlansAreMade) {
    if (kSanitized) GTEST_SKIP() << "AddressSanitizer reserves its shadow memory";
    constexpr int64_t kStep = 32 * 1024, kTop = 1024 * kMB;
    constexpr int kCoarse = 16;
    struct Search {
        std::string what;
        const Largest* row;
        int64_t lo, hi;   // no result at lo, a result at hi
    };
    std::vector<Search> searches;
    for (const Largest& row : kPlanned)
        if (kt::find_function(row.name) && kt::find_function(row.name)->entry)
            searches.push_back({std::string(row.name) + " (" + std::to_string(&row - kPlanned.data() + 1) + ")",
                                &row, kStep, kTop});
    auto job = [](const Search& s, int64_t h, std::function<void(int)> check) {
        return Job{s.what, [row = s.row, h] { child_call(*row, h, false); }, std::move(check)};
    };
    std::vector<Job> jobs;
    for (const Search& s : searches)
        jobs.push_back(job(s, kTop, [&s](int status) {
            EXPECT_TRUE(gives_result(status)) << s.what << " with 1 GB of headroom answered " << describe(status);
        }));
    run_jobs(jobs);
    // The bisections side by side, one call of each row at a time.
    do {
        jobs.clear();
        for (Search& s : searches)
            if (s.hi - s.lo > kStep) {
                const int64_t mid = (s.lo + s.hi) / 2 / kStep * kStep;
                jobs.push_back(job(s, mid, [&s, mid](int status) { (gives_result(status) ? s.hi : s.lo) = mid; }));
            }
        run_jobs(jobs);
    } while (!jobs.empty());
    jobs.clear();
    for (const Search& s : searches) {
        std::vector<int64_t> limits;
        for (int64_t h = std::max(kStep, s.hi - 512 * 1024); h <= s.hi + 128 * 1024; h += kStep) limits.push_back(h);
        for (int k = 1; k <= kCoarse; ++k) limits.push_back((s.hi - 512 * 1024) * k / (kCoarse + 1));
        for (const int64_t h : limits)
            jobs.push_back(job(s, h, [&s, h](int status) {
                const bool ok = WIFEXITED(status) &&
                                (WEXITSTATUS(status) == Result || WEXITSTATUS(status) == OutOfMemory);
                EXPECT_TRUE(ok) << s.what << " with " << h / 1024 << " KB of headroom answered " << describe(status);
            }));
    }
    run_jobs(jobs);
}

// --- kalvo

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// What kalvo printed: the first bytes of its first and last lines, and the
// number of lines (a large record is never kept whole).
struct Printed {
    std::string first, last;
    int64_t lines = 0;
    int status = -1;
};

Printed run_kalvo(const std::vector<std::string>& args, int64_t limit) {
    std::string cmd = "ulimit -v " + std::to_string(limit / 1024) + "; exec " +
                      quote(std::string(KALVO_BIN_DIR) + "/kalvo");
    // append, not " " + quote(a): GCC 12 at -O3 warns falsely (-Wrestrict) on that.
    for (const std::string& a : args) cmd.append(" ").append(quote(a));
    cmd += " 2>/dev/null";
    Printed out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    bool at_start = true;
    for (int ch; (ch = std::fgetc(p)) != EOF;) {
        if (at_start) {
            ++out.lines;
            if (out.lines == 1) out.first.clear();
            out.last.clear();
            at_start = false;
        }
        if (ch == '\n') {
            at_start = true;
        } else if (out.last.size() < 40) {
            out.last += char(ch);
            if (out.lines == 1) out.first = out.last;
        }
    }
    out.status = pclose(p);
    return out;
}

TEST(MemoryLadder, KalvoPrintsAndReadsLargeDataUnderEveryLimit) {
    if (kSanitized) GTEST_SKIP() << "AddressSanitizer reserves its shadow memory";
    if (!kt::find_function("hanning") || !kt::find_function("hanning")->entry) GTEST_SKIP();
    // A CSV of 4,000,000 rows of two columns (about 150 MB).
    const std::string csv = testing::TempDir() + "ladder_" + std::to_string(getpid()) + ".csv";
    {
        std::FILE* f = std::fopen(csv.c_str(), "w");
        ASSERT_NE(f, nullptr);
        const std::vector<double> v = samples(8000000);
        for (size_t i = 0; i < v.size(); i += 2) std::fprintf(f, "%.17g,%.17g\n", v[i], v[i + 1]);
        std::fclose(f);
    }
    struct Case {
        bool json;
        std::string statement;
        std::string value;     // how the record of the result starts
        int64_t value_lines;   // and how many lines it takes
    };
    const std::vector<Case> cases = {
        {true, "hanning(8000000)", "{\"rows\":8000000,\"cols\":1,", 1},
        {false, "hanning(8000000)", "[8000000x1 real]", 8000001},
        {true, "x = hanning(8000000)", "{\"rows\":8000000,\"cols\":1,", 1},
        {true, "read(\"" + csv + "\")", "{\"rows\":4000000,\"cols\":2,", 1},
        {false, "read(\"" + csv + "\")", "[4000000x2 real]", 4000001},
    };
    std::vector<Job> jobs;
    for (const Case& c : cases)
        for (const int64_t rung : kKalvoRungs) {
            const bool top = rung == kKalvoRungs.back();
            const std::string what = (c.json ? "kalvo --json -e '" : "kalvo -e '") + c.statement + "' at " +
                                     std::to_string(rung / kMB) + " MB";
            // The statement, then a small one that must still run.
            std::vector<std::string> args;
            if (c.json) args.push_back("--json");
            for (const std::string& s : {c.statement, std::string("2")}) args.push_back("-e"), args.push_back(s);
            // The child runs kalvo and checks what it printed; its exit
            // status says whether all was well.
            jobs.push_back({what,
                            [=] {
                                const Printed p = run_kalvo(args, rung);
                                const std::string oom = c.json ? "{\"fail\":\"out of memory\"}" : "fail: out of memory";
                                const std::string oom_value =
                                    c.json ? "{\"error\":\"out of memory\",\"arg\":0}" : "error: out of memory (argument 0)";
                                const bool value = p.first.starts_with(c.value) && p.lines == c.value_lines + 1;
                                const bool short_of_memory = (p.first == oom || p.first == oom_value) && p.lines == 2;
                                const bool exited = WIFEXITED(p.status) && (WEXITSTATUS(p.status) == 0 ||
                                                                            WEXITSTATUS(p.status) == 2);
                                const bool next = p.last == (c.json ? "{\"scalar\":[2,0]}" : "2");
                                if (exited && next && (value || (!top && short_of_memory))) _exit(0);
                                std::fprintf(stderr, "%s: status %d, %lld lines, first '%s', last '%s'\n",
                                             what.c_str(), p.status, (long long)p.lines, p.first.c_str(),
                                             p.last.c_str());
                                _exit(1);
                            },
                            [what](int status) {
                                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
                            }});
        }
    run_jobs(jobs);
    std::remove(csv.c_str());
}

}  // namespace
