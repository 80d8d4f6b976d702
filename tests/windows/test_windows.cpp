// The basic windows, the default window setting and the window chooser:
// short windows against literal values, every length against the closed
// forms, the check order of each function, window_value against the
// windows, the chooser's dispatch and its 32-bit limits, allocation failure.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>


#include "functions/windows/windows.h"
#include "host/numkits.h"
#include "pack/entry.h"
#include "tests/support/pack_call.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// The chooser as a test-only function of two scalars.
Anyval* chooser_impl(UfnCallContext* c, const aComplex* type, const aComplex* n) {
    return pack::choose_window(c, type, n);
}
Anyval* chooser_entry(UfnCallContext* c, const Anyval* type, const Anyval* n) {
    return pack::plain_entry<chooser_impl, pack::Kind::Scalar, pack::Kind::Scalar>(c, type, n);
}
sString g_chooser_name{TAG_STRING, "choosewindow", 13};
const sFunctionEntry kChooser{Any_Any_to_Any, 0, 0, {}, &g_chooser_name, 0,
                              reinterpret_cast<void*>(&chooser_entry), 0};

std::string std_text(int n) { return kvd_std_error_messages[n]; }

// Closed forms in long double with the true π, i = 0 .. n-1.
long double closed_form(const std::string& f, int n, int i) {
    const long double x = 2.0L * kPi * i / (n - 1);
    if (f == "hanning") return 0.5L - 0.5L * std::cos(x);
    if (f == "hamming") return 0.54L - 0.46L * std::cos(x);
    if (f == "blackman") return 0.42L - 0.5L * std::cos(x) + 0.08L * std::cos(2 * x);
    if (f == "nuttall")
        return 0.3635819L - 0.4891775L * std::cos(x) + 0.1365995L * std::cos(2 * x) -
               0.0106411L * std::cos(3 * x);
    if (f == "triangular") return 1.0L - std::fabs(1.0L - 2.0L * i / (n - 1));
    // taprect: tapers of k + 1 points, k = (n - 2) / 10.
    const int k = (n - 2) / 10;
    const int j = i <= k ? i : n - 1 - i;
    if (j <= k) return 0.5L * (1.0L - std::cos(kPi * j / (k + 1)));
    return 1.0L;
}

class Windows : public ::testing::Test {
protected:
    kt::Pack p;

    kt::Result call(const std::string& f, const std::vector<const Anyval*>& args) {
        return p.call(f, args);
    }
    void sweep(const std::string& f, const std::vector<const Anyval*>& args, bool std46 = false) {
        kt::oom_sweep(p, f, args, std46);
    }

    std::vector<double> window(const std::string& f, double n) {
        kt::Result r = call(f, {p.scalar(n)});
        EXPECT_TRUE(r.is_matrix()) << f << "(" << n << "): " << r.message();
        if (!r.is_matrix()) return {};
        EXPECT_EQ(r.cols(), 1);
        EXPECT_FALSE(r.has_im()) << f;
        return r.re_column();
    }
    kt::Result choose(double type, double n, double n_im = 0.0) {
        return p.call_entry(kChooser, {p.scalar(type), p.scalar(n, n_im)});
    }
};

const char* const kBasic[] = {"blackman", "hamming", "hanning", "nuttall", "taprect", "triangular"};

TEST_F(Windows, ShortWindowsExactly) {
    struct Case {
        const char* f;
        double n;
        std::vector<double> w;
    } cases[] = {
        {"blackman", 2, {0, 0}},
        {"hanning", 2, {0, 0}},
        {"nuttall", 2, {0, 0}},
        {"triangular", 2, {0, 0}},
        {"taprect", 2, {0, 0}},
        {"hamming", 2, {0.08, 0.08}},
        {"blackman", 3, {0, 1, 0}},
        {"hanning", 3, {0, 1, 0}},
        {"hamming", 3, {0.08, 1, 0.08}},
        {"triangular", 3, {0, 1, 0}},
        {"nuttall", 3, {0, 0.3635819 + 0.4891775 + 0.1365995 + 0.0106411, 0}},
        {"triangular", 4, {0, 2.0 / 3, 2.0 / 3, 0}},
        {"triangular", 5, {0, 0.5, 1, 0.5, 0}},
        {"taprect", 11, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"hanning", 5.7, {0, 0.5, 1, 0.5, 0}},   // the one window that truncates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.f) + " n=" + std::to_string(c.n));
        const std::vector<double> w = window(c.f, c.n);
        ASSERT_EQ(w.size(), c.w.size());
        for (size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], c.w[i], 1.2e-16) << i;
        // End values are stored constants, bit for bit.
        EXPECT_EQ(w.front(), c.w.front());
        EXPECT_EQ(w.back(), c.w.back());
    }
    // An odd triangle holds exactly 1.0 in the middle; an even one never 1.
    EXPECT_EQ(window("triangular", 101)[50], 1.0);
    for (double v : window("triangular", 100)) EXPECT_LT(v, 1.0);
    // n = 12: tapers of two points each, the inner taper point 0.5.
    const std::vector<double> t = window("taprect", 12);
    const std::vector<double> want = {0, 0.5, 1, 1, 1, 1, 1, 1, 1, 1, 0.5, 0};
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], want[i], 1.2e-16) << i;
}

TEST_F(Windows, EveryLengthMatchesTheClosedForm) {
    for (const char* f : kBasic) {
        for (int n : {2, 3, 4, 7, 12, 22, 23, 64, 101, 1000}) {
            const std::vector<double> w = window(f, n);
            ASSERT_EQ(int(w.size()), n) << f;
            // Within 4 ulps of 1: the windows start from π and the
            // coefficients as doubles, the closed form from the exact values.
            for (int i = 1; i + 1 < n; ++i)
                EXPECT_NEAR(w[i], double(closed_form(f, n, i)), 4.5e-16)
                    << f << " n=" << n << " i=" << i;
            const double end = std::string(f) == "hamming" ? 0.08 : 0.0;
            EXPECT_EQ(w[0], end) << f;
            EXPECT_EQ(w[n - 1], end) << f;
            for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], w[n - 1 - i], 4.5e-16) << f << " n=" << n;
        }
    }
}

TEST_F(Windows, ChecksInOrderForEveryWindow) {
    struct Case {
        double re, im;
        const char* message;   // null: accepted
        const char* hanning;   // hanning's answer where it differs
    } cases[] = {
        {4, 0, nullptr, nullptr},
        {4, 1, "must be real", nullptr},
        {1.5, 1, "must be real", nullptr},
        {5.7, 0, "must be integer", "(accepted)"},
        {1.5, 0, "must be integer", "length must be at least 2"},
        {1, 0, "length must be at least 2", nullptr},
        {-3e9, 0, "length must be at least 2", nullptr},
        {kInf, 0, "must be integer", "size too large"},
        {8000001, 0, "size too large", nullptr},
        {8000000.5, 0, "must be integer", "size too large"},
        {3e9, 0, "size too large", nullptr},
        {1e300, 0, "size too large", nullptr},
        {kNaN, 0, "floating point error", nullptr},
        {4, kNaN, "floating point error", nullptr},
    };
    for (const char* f : kBasic) {
        std::vector<kt::ErrorRow> rows;
        for (const Case& c : cases) {
            const char* m = std::string(f) == "hanning" && c.hanning ? c.hanning : c.message;
            if (m && std::string(m) == "(accepted)") m = nullptr;
            const int arg = m && std::string(m) == "floating point error" ? 0 : 1;
            rows.push_back({{p.scalar(c.re, c.im)}, m, arg});
        }
        rows.push_back({{p.column({4})}, "non-scalar value", 1});
        rows.push_back({{p.string("4")}, "non-scalar value", 1});
        rows.push_back({{p.other(16)}, "illegal context", 1});
        kt::expect_errors(p, f, rows);
    }
    // The largest accepted length.
    for (const char* f : {"hanning", "taprect"}) {
        kt::Result r = call(f, {p.scalar(8000000)});
        ASSERT_TRUE(r.is_matrix()) << f;
        EXPECT_EQ(r.rows(), 8000000);
    }
}

TEST_F(Windows, WindowValueAgreesWithTheWindows) {
    const struct {
        int type;
        const char* f;
    } kinds[] = {
        {2, "taprect"}, {3, "triangular"}, {4, "hanning"}, {5, "hamming"}, {6, "blackman"}};
    for (const auto& k : kinds) {
        for (int n = 2; n <= 40; ++n) {
            const std::vector<double> w = window(k.f, n);
            // Inner values are the same formulas, evaluated the same way.
            for (int i = 1; i + 1 < n; ++i)
                EXPECT_EQ(pack::window_value(k.type, n, i), w[i])
                    << k.f << " n=" << n << " i=" << i;
            // The ends are the formula's value, the windows' stored constant
            // to the last bit.
            for (int i : {0, n - 1})
                EXPECT_NEAR(pack::window_value(k.type, n, i), w[i], 1.4e-17) << k.f << " n=" << n;
        }
    }
    EXPECT_NEAR(pack::window_value(5, 10, 0), 0.08, 1.4e-17);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pack::window_value(1, 9, i), 1.0);
        for (int type : {0, 7, 8, -1}) EXPECT_EQ(pack::window_value(type, 9, i), 0.0) << type;
    }
    EXPECT_EQ(pack::window_value(4, 9, -1), 0.0);
    EXPECT_EQ(pack::window_value(4, 9, 10), 0.0);
}

// The test sets the rectangular window first, whatever an earlier test
// left (the setting at load is tested on a fresh process, with kalvo).
TEST_F(Windows, SetwindowSetsAndReports) {
    const auto setting = [&](double k) {
        kt::Result r = call("setwindow", {p.scalar(k)});
        EXPECT_TRUE(r.is_scalar()) << r.message();
        return r.is_scalar() ? r.s()->re : -1.0;
    };
    ASSERT_EQ(setting(1), 1.0);
    ASSERT_EQ(setting(0), 1.0);
    EXPECT_EQ(pack::default_window_argument(), 1.0);

    const kt::ErrorRow bad[] = {
        {{p.scalar(7)}, "invalid argument", 1},
        {{p.scalar(-1)}, "invalid argument", 1},
        {{p.scalar(1e300)}, "invalid argument", 1},
        {{p.scalar(2.5)}, "must be integer", 1},
        {{p.scalar(kInf)}, "must be integer", 1},
        {{p.scalar(3, 1)}, "must be real", 1},
        {{p.scalar(kNaN)}, "floating point error", 0},
        {{p.scalar(3, kNaN)}, "floating point error", 0},
        {{p.column({3})}, "non-scalar value", 1},
    };
    kt::expect_errors(p, "setwindow", bad);
    EXPECT_EQ(setting(0), 1.0) << "a failed call changed the setting";

    EXPECT_EQ(setting(4), 4.0);   // the new setting, not the previous one
    EXPECT_EQ(setting(0), 4.0);
    EXPECT_EQ(pack::default_window_type(), 4);
    EXPECT_EQ(setting(-0.0), 4.0);
    EXPECT_EQ(setting(1), 1.0);
}

TEST_F(Windows, DefaultTypeSteersTheChooserAndLowpass) {
    const struct {
        int type;
        const char* f;
    } kinds[] = {{1, nullptr},   {2, "taprect"}, {3, "triangular"},
                 {4, "hanning"}, {5, "hamming"}, {6, "blackman"}};
    for (const auto& k : kinds) {
        ASSERT_TRUE(call("setwindow", {p.scalar(k.type)}).is_scalar());
        kt::Result r = choose(0, 9);
        ASSERT_TRUE(r.is_matrix()) << r.message();
        const std::vector<double> want = k.f ? window(k.f, 9) : std::vector<double>(9, 1.0);
        EXPECT_EQ(r.re_column(), want) << "default " << k.type;
        EXPECT_EQ(choose(k.type, 9).re_column(), want);
        // lowpass without its window argument designs with the default.
        const std::vector<double> implicit =
            call("lowpass", {p.scalar(0.2), p.scalar(21)}).re_column();
        const std::vector<double> explicit_w =
            call("lowpass", {p.scalar(0.2), p.scalar(21), p.scalar(k.type)}).re_column();
        EXPECT_EQ(implicit, explicit_w) << "default " << k.type;
    }
    ASSERT_TRUE(call("setwindow", {p.scalar(1)}).is_scalar());
    // Nuttall is reachable by type alone.
    EXPECT_EQ(choose(7, 9).re_column(), window("nuttall", 9));
}

TEST_F(Windows, ChooserChecksAndLimits) {
    const struct {
        double type, n, n_im;
        std::string message;   // empty: a window of rows
        int arg;
        int rows;
    } cases[] = {
        {1, 1, 0, "", 0, 1},
        {1, 5, 0, "", 0, 5},
        {4, 1, 0, "length must be at least 2", 1, 0},
        {2.5, 4, 0, std_text(15), 1, 0},
        {kInf, 4, 0, std_text(15), 1, 0},
        {4, 2.5, 0, std_text(15), 2, 0},
        {2.5, 2.5, 0, std_text(15), 1, 0},
        {4, 4, 1, std_text(15), 2, 0},
        {8, 0, 0, std_text(32), 2, 0},   // the length before the type
        {1, -5e9, 0, std_text(32), 2, 0},
        {8, 4, 0, "Unknown window type", 1, 0},
        {-1, 4, 0, "Unknown window type", 1, 0},
        // Beyond 32 bits the type is refused, never wrapped into range
        // (2^32 + 4 would wrap to Hanning).
        {4294967300.0, 4, 0, "Unknown window type", 1, 0},
        {-4294967292.0, 4, 0, "Unknown window type", 1, 0},
        {1e300, 4, 0, "Unknown window type", 1, 0},
        {4, 8000001, 0, "size too large", 1, 0},
        {4, 1e300, 0, "size too large", 1, 0},
        // A rectangle too long for a matrix (8 bytes a row in a 32-bit size
        // word) is out of memory; 2^32 + 5 would wrap to 5 rows.
        {1, 4294967301.0, 0, std_text(46), 0, 0},
        {1, 536870912.0, 0, std_text(46), 0, 0},
        {1, 1e300, 0, std_text(46), 0, 0},
        {8, 8000001, 0, "Unknown window type", 1, 0},   // the type before the window's length
        {0, 1, 0, "", 0, 1},   // the default (rectangular) accepts one point
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " n " + std::to_string(c.n));
        kt::Result r = choose(c.type, c.n, c.n_im);
        if (c.message.empty()) {
            ASSERT_TRUE(r.is_matrix()) << r.message();
            EXPECT_EQ(r.rows(), c.rows);
            EXPECT_FALSE(r.has_im());
            for (double v : r.re_column()) EXPECT_EQ(v, 1.0);
        } else {
            kt::expect_error(r, c.message, c.arg);
        }
    }
}

TEST_F(Windows, OutOfMemory) {
    for (const char* f : kBasic) sweep(f, {p.scalar(33)});
    sweep("setwindow", {p.scalar(0)});
    // The chooser's own rectangle answers standard message 46; the windows
    // it calls answer the plain out-of-memory value.
    kt::fail_new_at(1);
    kt::Result r = choose(1, 16);
    kt::fail_new_at(0);
    kt::expect_error(r, std_text(46), 0);
    kt::fail_new_at(1);
    r = choose(4, 16);
    kt::fail_new_at(0);
    EXPECT_TRUE(r.is_oom());
}

}  // namespace
