// complex_fft: the unitary discrete Fourier transform of a host matrix,
// along the column for one column and in two dimensions for several, any
// length, returned as a new complex host matrix of the same shape.
//
// The method follows the data. Real data (no imaginary array, or one of
// zeros) is transformed as real input into the half spectrum, and the other
// half is its mirror image conjugated. Data with the conjugate symmetry of
// a real signal's spectrum transforms to real values: the half spectrum is
// transformed to a real array, and the imaginary array of the result is all
// zeros. Anything else takes the complex transform. The three agree up to
// rounding.
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "host/fourlib.h"
#include "host/numkits.h"
#include "host/std_messages.h"
#include "platform/fftw_guard.h"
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

// Large arrays are written once, in order: huge pages spare most of their
// page faults. Only whole pages inside a block of 4 MB or more are advised.
void advise_huge_pages(void* p, size_t bytes) {
    const uintptr_t page = 4096, begin = (uintptr_t(p) + page - 1) & ~(page - 1), end = (uintptr_t(p) + bytes) & ~(page - 1);
    if (bytes >= (size_t(4) << 20) && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A work array from fftw_malloc, kept from one transform to the next: a
// spectrum or a correlation transforms many columns of one length, and a
// fresh array of many megabytes costs more in page faults than the
// transform itself. One above kKeptBytes is given back after its call.
template <class T>
class WorkArray {
public:
    ~WorkArray() { release(); }
    // Room for n values, or null.
    T* get(uint64_t n) {
        if (n > capacity_) {
            release();
            p_ = static_cast<T*>(fftw_malloc(sizeof(T) * n));
            capacity_ = p_ ? n : 0;
            if (p_) advise_huge_pages(p_, sizeof(T) * n);
        }
        return p_;
    }
    void trim() {
        if (capacity_ * sizeof(T) > kKeptBytes) release();
    }

private:
    static constexpr uint64_t kKeptBytes = uint64_t(64) << 20;
    void release() {
        fftw_free(p_);
        p_ = nullptr;
        capacity_ = 0;
    }
    T* p_ = nullptr;
    uint64_t capacity_ = 0;
};

// One thread's work arrays, in static TLS (a few bytes of the reserve that
// libraries loaded with dlopen may use) rather than in dynamic TLS.
struct Work {
    WorkArray<fftw_complex> spectrum;
    WorkArray<double> real;
};
__attribute__((tls_model("initial-exec"))) thread_local Work t_work;

void trim_work() {
    t_work.spectrum.trim();
    t_work.real.trim();
}

// The data of an R x C host matrix read through its leading dimension; a
// missing data array reads as zeros.
struct Input {
    const aMatrix* m;
    const double* re_col(int c) const { return m->re ? m->re + size_t(c) * size_t(m->ld) : nullptr; }
    const double* im_col(int c) const { return m->im ? m->im + size_t(c) * size_t(m->ld) : nullptr; }
};

// dst[r] = src[r] * scale for r < n (0 where src is null).
void scaled_copy(double* dst, const double* src, int n, double scale) {
    if (!src) {
        std::memset(dst, 0, sizeof(double) * size_t(n));
        return;
    }
    for (int r = 0; r < n; ++r) dst[r] = src[r] * scale;
}

// The same into the real or imaginary parts of an interleaved array.
void scaled_copy(fftw_complex* dst, int part, const double* src, int n, double scale) {
    for (int r = 0; r < n; ++r) dst[r][part] = src ? src[r] * scale : 0.0;
}

bool all_imaginary_zero(const Input& x, int rows, int cols) {
    for (int c = 0; c < cols; ++c) {
        const double* im = x.im_col(c);
        if (!im) return true;
        for (int r = 0; r < rows; ++r)
            if (im[r] != 0.0) return false;
    }
    return true;
}

// X(r, c) = conj X(-r, -c) for every element, indices modulo the shape:
// the spectrum of real data, whose transform is real.
bool conjugate_symmetric(const Input& x, int rows, int cols) {
    if (!x.m->re || !x.m->im) return false;
    for (int c = 0; c < cols; ++c) {
        const int cm = c == 0 ? 0 : cols - c;
        const double *re = x.re_col(c), *im = x.im_col(c);
        const double *rem = x.re_col(cm), *imm = x.im_col(cm);
        if (re[0] != rem[0] || im[0] != -imm[0]) return false;
        for (int r = 1; r < rows; ++r)
            if (re[r] != rem[rows - r] || im[r] != -imm[rows - r]) return false;
    }
    return true;
}

struct Result {
    double* re;
    double* im;
};

enum class Status { Done, NoMemory, NoPlan };

// The real array, the half spectrum (R/2 + 1 values per column) and the
// plan of a transform between them.
struct HalfWork {
    int half = 0;
    double* real = nullptr;
    fftw_complex* spectrum = nullptr;
    fourlib::SharedPlan plan;
    Status status = Status::NoMemory;

    HalfWork(fourlib::PlanKind kind, int rows, int cols, int sign) : half(rows / 2 + 1) {
        real = t_work.real.get(uint64_t(rows) * cols);
        spectrum = t_work.spectrum.get(uint64_t(half) * cols);
        if (!real || !spectrum) return;
        plan = fourlib::cached_plan(kind, rows, cols, sign, real, spectrum);
        status = plan ? Status::Done : Status::NoPlan;
    }
};

// Real data: the half spectrum of x scaled, mirrored into the full one.
// The exponent sign of the half spectrum is -1; direction +1 conjugates.
Status real_input(const Input& x, int rows, int cols, int direction, double scale, Result out) {
    HalfWork w(fourlib::PlanKind::RealToHalf, rows, cols, FFTW_FORWARD);
    if (w.status != Status::Done) return w.status;
    const int half = w.half;
    double* a = w.real;
    fftw_complex* h = w.spectrum;
    for (int c = 0; c < cols; ++c) scaled_copy(a + size_t(c) * rows, x.re_col(c), rows, scale);
    fftw_execute_dft_r2c(w.plan.get(), a, h);
    const double s = direction > 0 ? -1.0 : 1.0;
    // Half-spectrum row c (of the row-major C x half array) holds X(r, c)
    // for r < half; X(r, c) = conj X(R - r, -c) for the rest.
    for (int c = 0; c < cols; ++c) {
        const fftw_complex* hc = h + size_t(c) * half;
        const fftw_complex* hm = h + size_t(c == 0 ? 0 : cols - c) * half;
        double* re = out.re + size_t(c) * rows;
        double* im = out.im + size_t(c) * rows;
        for (int r = 0; r < half && r < rows; ++r) {
            re[r] = hc[r][0];
            im[r] = s * hc[r][1];
        }
        for (int r = half; r < rows; ++r) {
            re[r] = hm[rows - r][0];
            im[r] = -s * hm[rows - r][1];
        }
    }
    return Status::Done;
}

// Conjugate-symmetric data: its half spectrum to the real transform (sign
// +1); direction -1 reads that transform at the negated indices.
Status real_output(const Input& x, int rows, int cols, int direction, double scale, Result out) {
    HalfWork w(fourlib::PlanKind::HalfToReal, rows, cols, FFTW_BACKWARD);
    if (w.status != Status::Done) return w.status;
    const int half = w.half;
    const uint64_t n = uint64_t(rows) * cols;
    double* a = w.real;
    fftw_complex* h = w.spectrum;
    for (int c = 0; c < cols; ++c) {
        scaled_copy(h + size_t(c) * half, 0, x.re_col(c), half, scale);
        scaled_copy(h + size_t(c) * half, 1, x.im_col(c), half, scale);
    }
    fftw_execute_dft_c2r(w.plan.get(), h, a);
    for (int c = 0; c < cols; ++c) {
        const int cm = direction > 0 || c == 0 ? c : cols - c;
        const double* ac = a + size_t(cm) * rows;
        double* re = out.re + size_t(c) * rows;
        for (int r = 0; r < rows; ++r) re[r] = ac[direction > 0 || r == 0 ? r : rows - r];
    }
    std::memset(out.im, 0, sizeof(double) * n);
    return Status::Done;
}

Status complex_input(const Input& x, int rows, int cols, int direction, double scale, Result out) {
    const uint64_t n = uint64_t(rows) * cols;
    fftw_complex* b = t_work.spectrum.get(n);
    if (!b) return Status::NoMemory;
    // FFTW's exponent sign is the opposite: FFTW_FORWARD is exp(-2 pi i ...).
    fourlib::SharedPlan plan = fourlib::cached_plan(
        fourlib::PlanKind::Complex, rows, cols, direction > 0 ? FFTW_BACKWARD : FFTW_FORWARD, nullptr, b);
    if (!plan) return Status::NoPlan;
    for (int c = 0; c < cols; ++c) {
        scaled_copy(b + size_t(c) * rows, 0, x.re_col(c), rows, scale);
        scaled_copy(b + size_t(c) * rows, 1, x.im_col(c), rows, scale);
    }
    fftw_execute_dft(plan.get(), b, b);
    for (uint64_t k = 0; k < n; ++k) {
        out.re[k] = b[k][0];
        out.im[k] = b[k][1];
    }
    return Status::Done;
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
    if (!re || !im || !fftw_guard::room_for_transform(n)) {
        // Give the memory back before the host makes the error value.
        re.reset();
        im.reset();
        trim_work();
        return fail(c, kMsgOutOfMemory);
    }
    advise_huge_pages(re.get(), sizeof(double) * n);
    advise_huge_pages(im.get(), sizeof(double) * n);

    // Scaling on the way in keeps the intermediate sums on the scale of the
    // result rather than sqrt(N) times larger, so finite data overflows
    // only when the transform itself is near the top of the range.
    const double scale = 1.0 / std::sqrt(double(n));
    const Input x{m};
    const Result out{re.get(), im.get()};
    Status done;
    if (all_imaginary_zero(x, rows, cols))
        done = real_input(x, rows, cols, direction, scale, out);
    else if (conjugate_symmetric(x, rows, cols))
        done = real_output(x, rows, cols, direction, scale, out);
    else
        done = complex_input(x, rows, cols, direction, scale, out);
    trim_work();
    if (done != Status::Done) {
        re.reset();
        im.reset();
        return fail(c, done == Status::NoMemory ? kMsgOutOfMemory : kMsgComputationFailed);
    }
    // The host takes both arrays over, also when making the matrix fails.
    return as_any(aMatrix::mk(c->allocator, rows, cols, re.release(), im.release(),
                              uint32_t(n * 8)));
}
