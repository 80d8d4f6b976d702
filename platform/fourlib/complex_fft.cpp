// complex_fft: the unitary discrete Fourier transform of a host matrix,
// along the column for one column and in two dimensions for several, any
// length, returned as a new complex host matrix of the same shape.
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "host/fourlib.h"
#include "host/numkits.h"
#include "host/std_messages.h"
#include "platform/fourlib/plan_cache.h"

namespace {

// Positions in the standard message table beyond those the pack uses.
constexpr int kMsgInvalidArgument = 2;
constexpr int kMsgNotMatrix = pack::MSG_NOT_MATRIX;
constexpr int kMsgNested = pack::MSG_NESTED;
constexpr int kMsgOutOfMemory = pack::MSG_OUT_OF_MEMORY;
constexpr int kMsgSizeTooLarge = pack::MSG_SIZE_TOO_LARGE;
constexpr int kMsgBadLayout = 50;
constexpr int kMsgComputationFailed = 58;

Anyval* fail(UfnCallContext* c, int message) {
    return mkError(c, kvd_std_error_messages[message], 0, 0);
}

// The interleaved work buffer, kept from one transform to the next: a
// spectrum or a correlation transforms many columns of one length, and a
// fresh buffer of many megabytes costs more in page faults than the
// transform itself. One above kKeptBytes is given back after its call.
class WorkBuffer {
public:
    ~WorkBuffer() { release(); }
    // Room for n values, or null.
    fftw_complex* get(uint64_t n) {
        if (n > capacity_) {
            release();
            p_ = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
            capacity_ = p_ ? n : 0;
        }
        return p_;
    }
    void trim() {
        if (capacity_ * sizeof(fftw_complex) > kKeptBytes) release();
    }

private:
    static constexpr uint64_t kKeptBytes = uint64_t(64) << 20;
    void release() {
        fftw_free(p_);
        p_ = nullptr;
        capacity_ = 0;
    }
    fftw_complex* p_ = nullptr;
    uint64_t capacity_ = 0;
};

thread_local WorkBuffer t_work;

// The transform of one column without an imaginary array, from FFTW's
// real-input transform: bins 0 .. n/2 of exponent sign -1 (conjugated for
// direction +1), the rest by the symmetry X[n - k] = conj X[k] of a real
// sequence. The same values at about half the work. False when FFTW
// cannot plan it.
bool real_column(const aMatrix* m, int direction, fftw_complex* b, double* re, double* im) {
    const int n = m->rows;
    fourlib::SharedPlan plan = fourlib::cached_plan(n, 1, fourlib::kRealInput, b);
    if (!plan) return false;
    // Scaled on the way in, as the complex transform below.
    const double scale = 1.0 / std::sqrt(double(n));
    double* x = reinterpret_cast<double*>(b);
    for (int r = 0; r < n; ++r) x[r] = m->re ? m->re[r] * scale : 0.0;
    fftw_execute_dft_r2c(plan.get(), x, b);
    const double sign = direction > 0 ? -1.0 : 1.0;
    for (int k = 0; k <= n / 2; ++k) {
        re[k] = b[k][0];
        im[k] = sign * b[k][1];
    }
    for (int k = n / 2 + 1; k < n; ++k) {
        re[k] = re[n - k];
        im[k] = -im[n - k];
    }
    return true;
}

}  // namespace

Anyval* complex_fft(UfnCallContext* c, const aMatrix* m, int direction, int /*one*/) {
    if (!m || m->tag != TAG_MATRIX) return fail(c, kMsgNotMatrix);
    if (m->flags & MATRIX_NESTED) return fail(c, kMsgNested);
    if (direction != 1 && direction != -1) return fail(c, kMsgInvalidArgument);
    const int rows = m->rows, cols = m->cols;
    // Columns that overlap do not hold a matrix of this shape.
    if (rows < 0 || cols < 0 || (cols > 1 && m->ld < rows)) return fail(c, kMsgBadLayout);
    const uint64_t n = uint64_t(rows) * uint64_t(cols);
    // The result's 32-bit size word holds 8 bytes per element.
    if (n > UINT32_MAX / 8) return fail(c, kMsgSizeTooLarge);
    if (n == 0) return as_any(aMatrix::mk(c->allocator, rows, cols, nullptr, nullptr, 0));

    // Everything is taken before any work, so a failure costs nothing.
    std::unique_ptr<double[]> re(new (std::nothrow) double[n]);
    std::unique_ptr<double[]> im(new (std::nothrow) double[n]);
    fftw_complex* b = t_work.get(n);
    if (!re || !im || !b) {
        // Give the memory back before the host makes the error value.
        re.reset();
        im.reset();
        t_work.trim();
        return fail(c, kMsgOutOfMemory);
    }
    if (cols == 1 && !m->im) {
        const bool done = real_column(m, direction, b, re.get(), im.get());
        t_work.trim();
        if (!done) return fail(c, kMsgComputationFailed);
        return as_any(aMatrix::mk(c->allocator, rows, cols, re.release(), im.release(),
                                  uint32_t(n * 8)));
    }
    // FFTW's exponent sign is the opposite: FFTW_FORWARD is exp(-2 pi i ...).
    fourlib::SharedPlan plan = fourlib::cached_plan(rows, cols, direction > 0 ? FFTW_BACKWARD : FFTW_FORWARD,
                                          b);
    if (!plan) {
        t_work.trim();
        return fail(c, kMsgComputationFailed);
    }

    // Scaling on the way in keeps the intermediate sums on the scale of the
    // result rather than sqrt(N) times larger, so finite data overflows
    // only when the transform itself is near the top of the range.
    const double scale = 1.0 / std::sqrt(double(n));
    size_t k = 0;
    for (int j = 0; j < cols; ++j)
        for (int r = 0; r < rows; ++r, ++k) {
            const size_t at = size_t(j) * size_t(m->ld) + size_t(r);
            b[k][0] = m->re ? m->re[at] * scale : 0.0;
            b[k][1] = m->im ? m->im[at] * scale : 0.0;
        }
    fftw_execute_dft(plan.get(), b, b);
    for (k = 0; k < n; ++k) {
        re[k] = b[k][0];
        im[k] = b[k][1];
    }
    t_work.trim();
    // The host takes both arrays over, also when making the matrix fails.
    return as_any(aMatrix::mk(c->allocator, rows, cols, re.release(), im.release(),
                              uint32_t(n * 8)));
}
