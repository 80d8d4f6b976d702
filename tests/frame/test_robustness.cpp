// Robustness sweep over every built function of the table: seeded random
// argument lists and single-argument substitutions drawn from a fixed set of
// hostile host values. Every call must answer a well-formed value, leak
// nothing, restore the floating-point state (checked by kt::Pack on every
// call), write into no argument, read no word between an argument's columns
// and ask the host for an interrupt no more often than its checkpoints
// allow; run under AddressSanitizer it also proves every access in bounds.
//
// Set ROBUSTNESS_TRACE=1 to print each call before it is made (to find the
// arguments of a call that takes the process down).
//
// No answer may depend on the build type: ROBUSTNESS_DIGEST_WRITE=DIR makes
// each function's sweep write DIR/<name>.digest, one hash of every answer
// (error text and index, or kind, shape and the bits of every element), and
// ROBUSTNESS_DIGEST_CHECK=DIR makes a sweep of another build compare its
// answers with them, call by call, and name the first call that differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/registry.h"
#include "tests/support/answer_checks.h"
#include "tests/support/pack_call.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Per argument count: random lists from all values, lists mostly of
// plausible values, and walks of at most so many steps. Calls are cheap
// (most end at a check), so AddressSanitizer builds run the same numbers.
constexpr int kRandomLists = 400, kPlausibleLists = 2000, kWalks = 300, kWalkSteps = 30;
// Lists that gave a result, kept per count, and how many of them become
// baselines for substitutions.
constexpr size_t kAnsweredKept = 2000, kFoundBaselines = 8;
// Variable-arity functions are called with every count up to this one, the
// frame's maximum.
constexpr int kMaxCount = 6;

struct Hostile {
    const Anyval* value;
    std::string text;
};

// The hostile values, made once per function. Sizes stay small and no
// scalar lies between 1000 and 1e299 except 3e9, which the length checks
// refuse (timecorr's and timefreq's lag matrices of that size, which no
// length check bounds, answer "out of memory" at once), so no call is
// expensive.
struct HostileSet {
    std::vector<Hostile> values;
    // Values a function is likely to accept (orders, lengths, frequencies
    // in cycles per sample, short signals, band edges, a section matrix):
    // drawn often, they carry the random lists past the first checks.
    std::vector<int> plausible;
    int two = -1;       // scalar 2: the baseline scalar
    int quarter = -1;   // scalar 0.25: the baseline fraction
    int ramp = -1;      // 5x1 ramp: the baseline vector
    int compact = -1;   // 3x2 with ld = 3 ...
    int padded = -1;    // ... and the same elements with ld = 5, NaN between columns

    int add(const Anyval* v, std::string text, bool likely = false) {
        values.push_back({v, std::move(text)});
        if (likely) plausible.push_back(int(values.size()) - 1);
        return int(values.size()) - 1;
    }

    explicit HostileSet(kt::Pack& p) {
        const struct { double re, im; const char* text; bool likely; } scalars[] = {
            {0, 0, "0", true},          {1, 0, "1", true},           {2, 0, "2", true},
            {3, 0, "3", true},          {5, 0, "5", true},           {-1, 0, "-1", false},
            {0.5, 0, "0.5", true},      {2.5, 0, "2.5", true},       {1e300, 0, "1e300", false},
            {-1e300, 0, "-1e300", false}, {3e9, 0, "3e9", false},    {kNaN, 0, "NaN", false},
            {kInf, 0, "inf", false},    {-kInf, 0, "-inf", false},   {1, 1, "1+1i", false},
            {0, kNaN, "0+NaN*i", false}, {1e-310, 0, "1e-310 (denormal)", false},
            // Not hostile: only to reach the computations.
            {4, 0, "4", true},          {8, 0, "8", true},           {0.1, 0, "0.1", true},
            {0.25, 0, "0.25", true},    {0.4, 0, "0.4", true},
        };
        for (const auto& s : scalars) {
            const int i = add(p.scalar(s.re, s.im), s.text, s.likely);
            if (s.re == 2 && s.im == 0) two = i;
            if (s.re == 0.25) quarter = i;
        }
        add(p.matrix(0, 0, {}), "[0x0, null arrays]");
        add(p.matrix(0, 3, {}), "[0x3, null arrays]");
        add(p.matrix(3, 0, {}), "[3x0, null arrays]");
        add(p.matrix(0, 1, {}), "[0x1, null arrays]");
        add(p.row({1, 2, 3}), "[1x3: 1 2 3]");
        add(p.column({0, 0, 0, 0}), "[4x1: all 0]");
        add(p.column({1}), "[1x1: 1]", true);
        add(p.column({1, 2}), "[2x1: 1 2]", true);
        ramp = add(p.column({1, 2, 3, 4, 5}), "[5x1: 1 2 3 4 5]", true);
        add(p.column({1, kNaN, 3, 4}), "[4x1: 1 NaN 3 4]");
        add(p.column({1, kInf, 3}), "[3x1: 1 inf 3]");
        compact = add(p.matrix(3, 2, {1, 2, 3, 4, 5, 6}), "[3x2: 1 2 3 | 4 5 6]", true);
        add(p.matrix(3, 2, {1, 2, 3, 4, 5, 6}, {0.5, -1, 2, 0, 1, -0.5}),
            "[3x2 complex: 1+0.5i 2-1i 3+2i | 4 5+1i 6-0.5i]", true);
        padded = add(p.matrix(3, 2, {1, 2, 3, kNaN, kNaN, 4, 5, 6, kNaN, kNaN}, {}, 5),
                     "[3x2 ld=5: 1 2 3 | 4 5 6, NaN between columns]", true);
        add(p.matrix(3, 1, {}, {1, 2, 3}), "[3x1, null real array, im 1 2 3]");
        add(p.matrix(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {}, -1, MATRIX_NESTED),
            "[4x2 nested flag: 1..8]");
        // Two second-order sections: numerator and denominator columns.
        add(p.matrix(3, 4, {0.2, 0.4, 0.2, 1, -0.3, 0.1, 1, 0, 0, 1, 0.5, 0}),
            "[3x4 sections: 0.2 0.4 0.2 | 1 -0.3 0.1 | 1 0 0 | 1 0.5 0]", true);
        add(p.string("wigner"), "\"wigner\"");
        add(p.other(4), "<tag 4>");
        add(p.other(8), "<tag 8>");
        add(p.other(16), "<tag 16>");
        // Not hostile: a longer signal, band edges with their values, and a
        // frequency grid from 0 to 0.5 with unit values, dense enough for a
        // design of 8 taps (4 grid points per tap).
        add(p.column({0.3, -1.2, 2.0, 0.7, -0.4, 1.1, -2.3, 0.9, 0.2, -0.6, 1.5, -0.1}),
            "[12x1: 0.3 -1.2 2 0.7 -0.4 1.1 -2.3 0.9 0.2 -0.6 1.5 -0.1]", true);
        add(p.column({0, 0.1, 0.3, 0.5}), "[4x1: 0 0.1 0.3 0.5]", true);
        add(p.column({1, 0}), "[2x1: 1 0]", true);
        std::vector<double> grid(32), ones(32, 1.0);
        for (int i = 0; i < 32; ++i) grid[size_t(i)] = i / 62.0;
        add(p.column(grid), "[32x1: 0, 1/62, ..., 31/62]", true);
        add(p.column(ones), "[32x1: all 1]", true);
    }
};

// Cases skipped because they expose a fault already reported; each names
// the function and the argument texts. Empty while none is open.
struct KnownFault {
    const char* function;
    std::vector<std::string> args;   // texts as HostileSet writes them
};
const std::vector<KnownFault> kKnownFaults = {};

// The functions that ask whether the user has interrupted, and how many
// checkpoints a call passes at most; every other function never asks, so
// Ctrl-C cannot stop it (kalvo's README lists the same).
int interrupt_checkpoints(const std::string& name) {
    if (name == "fftfilt") return 1;
    if (name == "stft") return 2;
    if (name == "multirate") return 3;
    return 0;
}

// Two results agree: same error text and index, or same kind, shape and
// elements (NaN matching NaN; rounding apart, as the data sit at other
// addresses).
bool same_answer(const kt::Result& a, const kt::Result& b, std::string* why) {
    if (a.value->tag != b.value->tag) return *why = "another kind of result", false;
    if (a.is_error()) {
        if (a.message() != b.message() || a.arg() != b.arg())
            return *why = "\"" + a.message() + "\" against \"" + b.message() + "\"", false;
        return true;
    }
    auto close = [](double x, double y) {
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
        if (x == y) return true;
        return std::abs(x - y) <= 1e-12 * std::max({1.0, std::abs(x), std::abs(y)});
    };
    if (a.is_scalar()) {
        if (!close(a.s()->re, b.s()->re) || !close(a.s()->im, b.s()->im))
            return *why = "another scalar", false;
        return true;
    }
    if (!a.is_matrix()) return true;
    if (a.rows() != b.rows() || a.cols() != b.cols()) return *why = "another shape", false;
    for (int c = 0; c < a.cols(); ++c)
        for (int r = 0; r < a.rows(); ++r)
            if (!close(a.re(r, c), b.re(r, c)) || !close(a.im(r, c), b.im(r, c)))
                return *why = "element (" + std::to_string(r) + ", " + std::to_string(c) + ") differs: " +
                              std::to_string(a.re(r, c)) + " against " + std::to_string(b.re(r, c)),
                       false;
    return true;
}

// FNV-1a over the bytes of an answer: what a user can see of it. NaNs are
// one value (their sign and payload are not part of the answer); the sign of
// a zero is.
class AnswerHash {
public:
    void bytes(const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h_ = (h_ ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211u;
    }
    void word(int64_t v) { bytes(&v, sizeof v); }
    void number(double v) {
        uint64_t b = 0x7ff8000000000000u;
        if (!std::isnan(v)) std::memcpy(&b, &v, sizeof b);
        bytes(&b, sizeof b);
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 14695981039346656037u;
};

uint64_t answer_hash(const kt::Result& r) {
    AnswerHash h;
    if (!r.value) return h.value();
    h.word(r.is_oom() ? -1 : r.value->tag);
    if (r.is_error()) {
        const std::string m = r.message();
        h.bytes(m.data(), m.size());
        h.word(r.arg());
    } else if (r.is_scalar()) {
        h.number(r.s()->re);
        h.number(r.s()->im);
    } else if (r.is_matrix()) {
        h.word(r.rows());
        h.word(r.cols());
        h.word(r.has_im());
        for (int c = 0; c < r.cols(); ++c)
            for (int i = 0; i < r.rows(); ++i) h.number(r.re(i, c)), h.number(r.im(i, c));
    }
    return h.value();
}

// The digests of one function's sweep: written for another build to check,
// or read from the file another build wrote and compared as the calls go.
class AnswerDigest {
public:
    explicit AnswerDigest(const std::string& name) {
        if (const char* dir = std::getenv("ROBUSTNESS_DIGEST_WRITE")) {
            path_ = std::string(dir) + "/" + name + ".digest";
            out_.open(path_, std::ios::trunc);
            if (!out_) ADD_FAILURE() << "cannot write " << path_;
        } else if (const char* dir = std::getenv("ROBUSTNESS_DIGEST_CHECK")) {
            path_ = std::string(dir) + "/" + name + ".digest";
            std::ifstream in(path_);
            if (!in) ADD_FAILURE() << "cannot read " << path_;
            for (std::string line; std::getline(in, line);) want_.push_back(std::stoull(line, nullptr, 16));
            checking_ = true;
        }
    }

    // "" or why the answer of call number `index` differs from the other
    // build's.
    std::string add(size_t index, const kt::Result& r) {
        const uint64_t h = answer_hash(r);
        if (out_.is_open()) {
            char line[24];
            std::snprintf(line, sizeof line, "%016llx\n", static_cast<unsigned long long>(h));
            out_ << line;
        }
        if (!checking_) return "";
        if (index >= want_.size()) return "the other build made fewer calls (" + path_ + ")";
        if (want_[index] != h) return "the answer differs from the other build's (" + path_ + ")";
        return "";
    }

    // At the end of the sweep: both builds made the same number of calls.
    std::string finish(size_t calls) const {
        if (checking_ && calls != want_.size())
            return std::to_string(calls) + " calls against " + std::to_string(want_.size()) +
                   " in the other build (" + path_ + ")";
        return "";
    }

    size_t compared() const { return checking_ ? want_.size() : 0; }

private:
    std::string path_;
    std::ofstream out_;
    std::vector<uint64_t> want_;
    bool checking_ = false;
};

class Sweep {
public:
    Sweep(kt::Pack& p, const sFunctionEntry& e)
        : p_(p), e_(e), name_(e.name->text), checkpoints_(interrupt_checkpoints(name_)), set_(p),
          trace_(std::getenv("ROBUSTNESS_TRACE") != nullptr), digest_(name_) {
        for (const Hostile& h : set_.values) before_.push_back(kt::raw_words(h.value));
    }

    int calls() const { return calls_; }
    int results() const { return results_; }
    int skipped() const { return skipped_; }
    int polled() const { return polled_; }
    const AnswerDigest& digest() const { return digest_; }
    // After the sweep: the other build's digest, if one is checked, holds
    // as many calls as this one made (a differing call has failed already).
    std::string digest_end() const { return stopped_ ? "" : digest_.finish(size_t(digested_)); }

    // Every count the function takes: its fixed arity, or 0 to kMaxCount.
    void run() {
        const sFunctionInfo* fixed[] = {Any_to_Any, Any_Any_to_Any, Any_Any_Any_to_Any,
                                        Any_Any_Any_Any_to_Any};
        std::vector<int> counts;
        for (int k = 0; k < 4; ++k)
            if (e_.descriptor == fixed[k]) counts.push_back(k + 1);
        if (e_.descriptor == Variable_to_Any)
            for (int k = 0; k <= kMaxCount; ++k) counts.push_back(k);
        ASSERT_FALSE(counts.empty()) << name_ << ": unknown descriptor";
        for (int count : counts) {
            start_count();
            if (count == 0) {
                call({});
            } else {
                substitute(fixed_baselines(count));
                random_lists(count);
                substitute(found_baselines());
            }
            if (stopped_) return;
        }
    }

private:
    void start_count() { answered_.clear(); }

    // Five baselines: every argument scalar 2, or 0.25, or the 5x1 ramp;
    // the ramp first and scalars 2 after it (data, then parameters); two
    // ramps, then scalars 2.
    std::vector<std::vector<int>> fixed_baselines(int count) const {
        auto baseline = [&](int vectors, int scalar) {
            std::vector<int> b(size_t(count), scalar);
            for (int i = 0; i < std::min(vectors, count); ++i) b[size_t(i)] = set_.ramp;
            return b;
        };
        return {baseline(0, set_.two), baseline(0, set_.quarter), baseline(count, set_.two),
                baseline(1, set_.two), baseline(2, set_.two)};
    }

    // Lists that gave a result, spread over those found: every argument of
    // them is valid, so a hostile value put in one place meets the
    // computation behind that argument's checks.
    std::vector<std::vector<int>> found_baselines() const {
        std::vector<std::vector<int>> b;
        const size_t n = answered_.size(), k = std::min<size_t>(n, kFoundBaselines);
        for (size_t i = 0; i < k; ++i) b.push_back(answered_[i * n / k]);
        return b;
    }

    // Each value at each position of each baseline; then, where a baseline
    // holds one value at several positions (two signals of the same
    // length), each value at all of them at once: arguments that must agree
    // with one another reach the computation together, empty or hostile.
    void substitute(const std::vector<std::vector<int>>& baselines) {
        for (const auto& base : baselines) {
            for (size_t pos = 0; pos < base.size(); ++pos)
                for (int v = 0; v < int(set_.values.size()); ++v) {
                    std::vector<int> args = base;
                    args[pos] = v;
                    if (!call(args)) return;
                }
            for (size_t pos = 0; pos < base.size(); ++pos) {
                const auto first = std::find(base.begin(), base.end(), base[pos]);
                if (size_t(first - base.begin()) != pos || std::count(first, base.end(), base[pos]) < 2)
                    continue;
                for (int v = 0; v < int(set_.values.size()); ++v) {
                    std::vector<int> args = base;
                    std::replace(args.begin(), args.end(), base[pos], v);
                    if (!call(args)) return;
                }
            }
        }
    }

    // Seeded random argument lists, the same on every run: from all values
    // alike; then mostly from the plausible ones, one argument in ten from
    // all values; then walks that start from a plausible list and, after
    // each error, replace the argument it names (any argument when it names
    // none) until the function answers: they reach the computation of
    // functions whose arguments must agree with one another.
    void random_lists(int count) {
        // FNV-1a of the name, so that each function gets lists of its own.
        uint32_t h = 2166136261u;
        for (char ch : name_) h = (h ^ uint8_t(ch)) * 16777619u;
        std::mt19937 g(h + 7919u * uint32_t(count));
        std::uniform_int_distribution<int> any(0, int(set_.values.size()) - 1);
        std::uniform_int_distribution<int> likely(0, int(set_.plausible.size()) - 1);
        std::uniform_int_distribution<int> tenth(0, 9);
        std::uniform_int_distribution<int> position(0, count - 1);
        auto plausible = [&] { return tenth(g) == 0 ? any(g) : set_.plausible[size_t(likely(g))]; };
        for (int i = 0; i < kRandomLists; ++i) {
            std::vector<int> args(static_cast<size_t>(count));
            for (int& a : args) a = any(g);
            if (!call(args)) return;
        }
        for (int i = 0; i < kPlausibleLists; ++i) {
            std::vector<int> args(static_cast<size_t>(count));
            for (int& a : args) a = plausible();
            if (!call(args)) return;
        }
        for (int w = 0; w < kWalks; ++w) {
            std::vector<int> args(static_cast<size_t>(count));
            for (int& a : args) a = plausible();
            for (int step = 0; step < kWalkSteps; ++step) {
                if (!call(args)) return;
                if (!last_.is_error()) break;
                const int named = last_.arg();
                args[size_t(named >= 1 && named <= count ? named - 1 : position(g))] = plausible();
            }
        }
    }

    std::string text(const std::vector<int>& args) const {
        std::string t = name_ + "(";
        for (size_t i = 0; i < args.size(); ++i)
            t += (i ? ", " : "") + set_.values[size_t(args[i])].text;
        return t + ")";
    }

    bool known(const std::vector<int>& args) const {
        for (const KnownFault& k : kKnownFaults) {
            if (name_ != k.function || k.args.size() != args.size()) continue;
            bool all = true;
            for (size_t i = 0; i < args.size(); ++i)
                all = all && set_.values[size_t(args[i])].text == k.args[i];
            if (all) return true;
        }
        return false;
    }

    std::vector<const Anyval*> values(const std::vector<int>& args) const {
        std::vector<const Anyval*> v;
        for (int a : args) v.push_back(set_.values[size_t(a)].value);
        return v;
    }

    // One call and its checks; false (after reporting) stops this function.
    bool call(const std::vector<int>& args) {
        if (stopped_) return false;
        if (known(args)) return last_ = {}, ++skipped_, true;
        if (trace_) std::fprintf(stderr, "%s\n", text(args).c_str()), std::fflush(stderr);
        ++calls_;
        p_.host.set_seed(12345u);
        const kt::Result r = p_.call_entry(e_, values(args));
        results_ += r.value && r.value->tag != TAG_ERROR;
        last_ = r;
        if (r.value && !r.is_error() && answered_.size() < kAnsweredKept) answered_.push_back(args);
        std::string why = digest_.add(size_t(digested_++), r);
        if (why.empty() && !::testing::Test::HasFailure()) why = kt::malformed_answer(r, int(args.size()), name_);
        if (why.empty() && !::testing::Test::HasFailure()) why = arguments_changed(args);
        if (why.empty() && p_.host.polls() > checkpoints_)
            why = "asked for an interrupt " + std::to_string(p_.host.polls()) + " times, at most " +
                  std::to_string(checkpoints_) + " checkpoints";
        polled_ += p_.host.polls() > 0;
        if (why.empty() && !::testing::Test::HasFailure()) why = padding_read(args, r);
        if (why.empty() && !::testing::Test::HasFailure()) return true;
        ADD_FAILURE() << "first failure of " << name_ << ": " << text(args)
                      << (why.empty() ? "" : ": ") << why;
        stopped_ = true;
        return false;
    }

    std::string arguments_changed(const std::vector<int>& args) const {
        for (size_t i = 0; i < args.size(); ++i)
            if (kt::raw_words(set_.values[size_t(args[i])].value) != before_[size_t(args[i])])
                return "argument " + std::to_string(i + 1) + " was written into";
        return "";
    }

    // The matrix with NaN between its columns must answer as its compact
    // twin does: a NaN there can only come from reading those words.
    std::string padding_read(const std::vector<int>& args, const kt::Result& r) {
        std::vector<int> twin = args;
        bool any = false;
        for (int& a : twin)
            if (a == set_.padded) a = set_.compact, any = true;
        if (!any) return "";
        // Results stay readable until the host is reset.
        const kt::Result padded = r;
        ++calls_;
        p_.host.set_seed(12345u);
        const kt::Result compact = p_.call_entry(e_, values(twin));
        if (::testing::Test::HasFailure()) return "the same call with ld = 3 failed";
        std::string why;
        if (!same_answer(padded, compact, &why)) return "answer differs from ld = 3: " + why;
        return "";
    }

    kt::Pack& p_;
    const sFunctionEntry& e_;
    const std::string name_;
    const int checkpoints_;
    HostileSet set_;
    std::vector<std::vector<uint64_t>> before_;
    const bool trace_;
    // The last call's answer, and per argument count the lists that gave
    // a result.
    kt::Result last_;
    std::vector<std::vector<int>> answered_;
    bool stopped_ = false;
    int calls_ = 0;
    int results_ = 0;
    int skipped_ = 0;
    int polled_ = 0;   // calls that asked for an interrupt at least once
    AnswerDigest digest_;
    int digested_ = 0;
};

// The default window type is the one setting that outlives a call, and the
// sweep of setwindow changes it: each sweep puts back the setting it found,
// so that every function meets the same default and a case reproduces alone.
class KeepDefaultWindow {
public:
    explicit KeepDefaultWindow(kt::Pack& p) : p_(p), e_(kt::find_function("setwindow")) {
        if (!e_ || !e_->entry) return;
        const kt::Result r = p_.call_entry(*e_, {p_.scalar(0)});
        if (r.is_scalar()) saved_ = r.s()->re;
    }
    ~KeepDefaultWindow() {
        if (saved_ > 0) p_.call_entry(*e_, {p_.scalar(saved_)});
    }

private:
    kt::Pack& p_;
    const sFunctionEntry* e_;
    double saved_ = 0;
};

class Robustness : public ::testing::TestWithParam<int> {};

TEST_P(Robustness, HostileArguments) {
    const sFunctionEntry& e = theUfn[GetParam()];
    if (!e.entry) GTEST_SKIP() << e.name->text << " is not built";
    kt::Pack p;
    KeepDefaultWindow keep(p);
    Sweep s(p, e);
    s.run();
    RecordProperty("calls", s.calls());
    RecordProperty("results", s.results());
    const std::string digest = s.digest_end();
    EXPECT_TRUE(digest.empty()) << e.name->text << ": " << digest;
    if (s.digest().compared()) RecordProperty("compared_with_other_build", int(s.digest().compared()));
    // A function that refuses everything would pass every other check: it
    // must be reached past its checks by some call.
    EXPECT_GT(s.results(), 0) << e.name->text << " answered no call with a result";
    // A function with checkpoints reaches them in some call.
    if (interrupt_checkpoints(e.name->text) > 0) {
        EXPECT_GT(s.polled(), 0) << e.name->text << " never reached a checkpoint";
    }
    if (s.skipped()) RecordProperty("known_faults_skipped", s.skipped());
}

INSTANTIATE_TEST_SUITE_P(Table, Robustness, ::testing::Range(0, pack::kFunctionCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(theUfn[info.param].name->text);
                         });

}  // namespace
