// The pack through its function table: the input bytes choose a function,
// an argument count and the arguments (scalars from a dictionary of hostile
// and plausible values or raw bit patterns, small matrices with and without
// imaginary arrays, strided with NaN between the columns, nested, strings,
// values of other kinds). Each call goes through the tests' host runtime and
// must answer as the robustness sweep demands: a well-formed value, nothing
// left unreleased, the floating-point state restored (kt::Pack checks both),
// no argument written into, and a strided matrix answered as its compact
// twin, which shows a read between the columns.
//
// Sizes stay small: no scalar of the dictionary lies between 1000 and 1e299
// except the ones every length check refuses, and raw bit patterns in that
// range are folded below 64.
#include <fuzzer/FuzzedDataProvider.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/registry.h"
#include "tests/support/answer_checks.h"
#include "tests/support/pack_call.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

const double kScalars[] = {
    0, 1, 2, 3, 4, 5, 8, 16, 31, 32, 35, 36, 64, 100, 171, 200, 201, 1000,
    0.5, 0.25, 0.1, 0.4, 0.45, 0.05, 1e-3, 2.5, -1, -0.5, -0.0,
    1e300, -1e300, 3e9, 2147483648.0, -2147483648.0, 4294967296.0, 8000001, 1e20,
    kNaN, kInf, -kInf, 1e-310, DBL_MIN, DBL_MAX, -DBL_MAX, 0.5 + DBL_EPSILON, 1 - DBL_EPSILON / 2,
};
const char* const kStrings[] = {"wigner", "", "hanning", "a", "\xff", "choi-williams", "0"};
// Tags of host values of other kinds.
const int kOtherTags[] = {4, 8, 16};

// A fault found by a check: print the call and let libFuzzer record the
// input as a crash.
std::string g_call;

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_pack: %s: %s\n", g_call.c_str(), what.c_str());
    std::abort();
}

// kt::Pack reports its per-call checks as GoogleTest failures; here they
// end the run.
class AbortOnFailure : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& r) override {
        if (r.failed()) finding(r.message());
    }
};

std::string number(double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// One argument as drawn, kept so that the call can be made again with its
// matrices stored compactly.
struct Arg {
    enum Kind { Scalar, Matrix, String, Other } kind = Scalar;
    double re = 0, im = 0;
    int rows = 0, cols = 0, pad = 0;
    bool has_re = true, has_im = false, nested = false;
    std::vector<double> mre, mim;  // compact, column-major
    std::string text;
    int tag = 0;
};

class Decoder {
public:
    explicit Decoder(FuzzedDataProvider& d) : d_(d) {}

    double value() {
        switch (d_.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            // A raw bit pattern: denormals, signalling NaNs, huge values;
            // a moderate size beyond 64 is folded so that no call is slow.
            uint64_t bits = d_.ConsumeIntegral<uint64_t>();
            double x;
            std::memcpy(&x, &bits, 8);
            if (std::isfinite(x) && std::fabs(x) > 64 && std::fabs(x) < 1e299) x = std::fmod(x, 64.0);
            return x;
        }
        case 1: return d_.ConsumeIntegralInRange(-4, 40) * 0.5;
        default: return d_.PickValueInArray(kScalars);
        }
    }

    Arg arg() {
        Arg a;
        switch (d_.ConsumeIntegralInRange(0, 9)) {
        case 0: case 1: case 2: case 3:
            a.re = d_.PickValueInArray(kScalars);
            break;
        case 4:
            a.re = value();
            a.im = d_.ConsumeBool() ? value() : 0.0;
            break;
        case 5: case 6: case 7:
            a.kind = Arg::Matrix;
            a.rows = d_.ConsumeIntegralInRange(0, 8);
            a.cols = d_.ConsumeIntegralInRange(0, 6);
            a.pad = d_.ConsumeIntegralInRange(0, 2);
            a.has_im = d_.ConsumeIntegralInRange(0, 3) == 0;
            // A missing real array only beside an imaginary one.
            a.has_re = !a.has_im || d_.ConsumeIntegralInRange(0, 3) != 0;
            a.nested = d_.ConsumeIntegralInRange(0, 7) == 0;
            for (int i = 0; i < a.rows * a.cols; ++i) {
                if (a.has_re) a.mre.push_back(value());
                if (a.has_im) a.mim.push_back(value());
            }
            break;
        case 8:
            a.kind = Arg::String;
            a.text = d_.ConsumeBool() ? d_.PickValueInArray(kStrings) : d_.ConsumeRandomLengthString(12);
            a.text = a.text.c_str();  // the host's strings end at a NUL
            break;
        default:
            a.kind = Arg::Other;
            a.tag = d_.PickValueInArray(kOtherTags);
            break;
        }
        return a;
    }

private:
    FuzzedDataProvider& d_;
};

std::string text_of(const Arg& a) {
    switch (a.kind) {
    case Arg::Scalar: return a.im == 0 ? number(a.re) : number(a.re) + "+" + number(a.im) + "i";
    case Arg::String: return "\"" + a.text + "\"";
    case Arg::Other: return "<tag " + std::to_string(a.tag) + ">";
    case Arg::Matrix: break;
    }
    std::string t = "[" + std::to_string(a.rows) + "x" + std::to_string(a.cols);
    if (a.pad) t += " ld+" + std::to_string(a.pad);
    if (!a.has_re) t += " no re";
    if (a.has_im) t += " complex";
    if (a.nested) t += " nested";
    t += ":";
    for (size_t i = 0; i < a.mre.size() || i < a.mim.size(); ++i) {
        t += " " + (i < a.mre.size() ? number(a.mre[i]) : std::string("0"));
        if (i < a.mim.size()) t += "," + number(a.mim[i]) + "i";
    }
    return t + "]";
}

// The column-major data with `pad` NaN words after each column.
std::vector<double> strided(const std::vector<double>& v, int rows, int cols, int pad) {
    if (v.empty()) return v;
    std::vector<double> out;
    for (int c = 0; c < cols; ++c) {
        out.insert(out.end(), v.begin() + ptrdiff_t(c) * rows, v.begin() + ptrdiff_t(c + 1) * rows);
        out.insert(out.end(), size_t(pad), kNaN);
    }
    return out;
}

const Anyval* make(kt::Pack& p, const Arg& a, bool compact) {
    switch (a.kind) {
    case Arg::Scalar: return p.scalar(a.re, a.im);
    case Arg::String: return p.string(a.text.c_str());
    case Arg::Other: return p.other(a.tag);
    case Arg::Matrix: break;
    }
    const int pad = compact ? 0 : a.pad;
    const std::vector<double> re = a.has_re ? strided(a.mre, a.rows, a.cols, pad) : std::vector<double>{};
    const std::vector<double> im = a.has_im ? strided(a.mim, a.rows, a.cols, pad) : std::vector<double>{};
    // A matrix without elements may still have its (unread) real array.
    return p.matrix(a.rows, a.cols, re.empty() && a.has_re ? std::vector<double>{kNaN} : re, im,
                    a.rows + pad, a.nested ? MATRIX_NESTED : 0);
}

int arity(const sFunctionEntry& e) {
    const sFunctionInfo* fixed[] = {Any_to_Any, Any_Any_to_Any, Any_Any_Any_to_Any, Any_Any_Any_Any_to_Any};
    for (int k = 0; k < 4; ++k)
        if (e.descriptor == fixed[k]) return k + 1;
    return -1;
}

// A call made twice, once with its strided matrices compact: the answers
// agree in kind, message, shape and the places of NaN (the padding holds
// NaN, so a read of it shows there or as a fault).
std::string padding_read(const kt::Result& strided_answer, const kt::Result& compact) {
    const Anyval* a = strided_answer.value;
    const Anyval* b = compact.value;
    if (a->tag != b->tag) return "another kind of result with ld = rows";
    if (a->tag == TAG_ERROR) {
        if (strided_answer.message() != compact.message() || strided_answer.arg() != compact.arg())
            return "\"" + strided_answer.message() + "\" against \"" + compact.message() + "\" with ld = rows";
        return "";
    }
    if (a->tag != TAG_MATRIX) return "";
    if (strided_answer.rows() != compact.rows() || strided_answer.cols() != compact.cols())
        return "another shape with ld = rows";
    for (int c = 0; c < compact.cols(); ++c)
        for (int r = 0; r < compact.rows(); ++r)
            if (std::isnan(strided_answer.re(r, c)) != std::isnan(compact.re(r, c)) ||
                std::isnan(strided_answer.im(r, c)) != std::isnan(compact.im(r, c)))
                return "NaN at (" + std::to_string(r) + ", " + std::to_string(c) + ") differs from ld = rows";
    return "";
}

// Scalars that set the amount of work or memory of a call with no length
// check to refuse the largest of them: multirate by 8000001/1 is a valid call
// that makes 144 million samples, an FFT length of 8000001 = 3 · 2666667
// costs the mixed-radix transform a butterfly of order 2666667², by its
// algorithm, and timefreq with nfft = 3e9 asks for a lag matrix of 12 GB (a
// valid call that answers out of memory only under a limit). They are folded
// below 64 beyond 1000, as raw bit patterns are; the robustness sweep still
// meets the hostile values.
bool sets_work(const std::string& name, const std::vector<Arg>& args, size_t i) {
    if (name == "multirate" || name == "resample") return i == 1 || i == 2;
    if (name == "stft") return i == 1;      // nfft
    if (name == "fftfilt") return i == 2;   // nfft
    // nlag of timecorr, nfft of timefreq; with the kernel "custom" the third
    // argument is the time step, which only shortens the result.
    if (name == "timecorr" || name == "timefreq")
        return i == 2 && !(args.size() > 1 && args[1].kind == Arg::String && args[1].text == "custom");
    return false;
}

kt::Pack* g_pack;
const sFunctionEntry* g_setwindow;
double g_default_window = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new AbortOnFailure);
    g_pack = new kt::Pack;
    g_setwindow = kt::find_function("setwindow");
    if (g_setwindow && g_setwindow->entry) {
        const kt::Result r = g_pack->call_entry(*g_setwindow, {g_pack->scalar(0)});
        if (r.is_scalar()) g_default_window = r.s()->re;
    }
    g_pack->host.reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider d(data, size);
    const sFunctionEntry& e = theUfn[d.ConsumeIntegralInRange(0, numFuncs - 1)];
    if (!e.entry) return -1;
    const int fixed = arity(e);
    const int count = fixed > 0 ? fixed : d.ConsumeIntegralInRange(0, 6);
    Decoder dec(d);
    std::vector<Arg> args;
    for (int i = 0; i < count; ++i) args.push_back(dec.arg());
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i].kind == Arg::Scalar && sets_work(e.name->text, args, i) && std::fabs(args[i].re) > 1000 &&
            std::fabs(args[i].re) < 1e299)
            args[i].re = std::fmod(args[i].re, 64.0);

    g_call = std::string(e.name->text) + "(";
    for (size_t i = 0; i < args.size(); ++i) g_call += (i ? ", " : "") + text_of(args[i]);
    g_call += ")";
    if (std::getenv("FUZZ_PACK_TRACE")) std::fprintf(stderr, "%s\n", g_call.c_str());

    kt::Pack& p = *g_pack;
    std::vector<const Anyval*> values;
    bool strided_args = false;
    for (const Arg& a : args) {
        values.push_back(make(p, a, false));
        strided_args = strided_args || (a.kind == Arg::Matrix && a.pad > 0);
    }
    std::vector<std::vector<uint64_t>> before;
    for (const Anyval* v : values) before.push_back(kt::raw_words(v));

    p.host.set_seed(12345u);
    const kt::Result r = p.call_entry(e, values);
    if (const std::string why = kt::malformed_answer(r, count, e.name->text); !why.empty()) finding(why);
    for (size_t i = 0; i < values.size(); ++i)
        if (kt::raw_words(values[i]) != before[i]) finding("argument " + std::to_string(i + 1) + " was written into");
    if (strided_args) {
        std::vector<const Anyval*> twin;
        for (const Arg& a : args) twin.push_back(make(p, a, true));
        p.host.set_seed(12345u);
        const kt::Result compact = p.call_entry(e, twin);
        if (const std::string why = padding_read(r, compact); !why.empty()) finding(why);
    }
    // The default window type is the one setting that outlives a call:
    // every input meets the same one.
    if (&e == g_setwindow && g_default_window > 0) p.call_entry(e, {p.scalar(g_default_window)});
    p.host.reset();
    return 0;
}
