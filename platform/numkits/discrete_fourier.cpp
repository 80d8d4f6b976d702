// The discrete Fourier transform of every column of a real record, into a
// complex record of the same size: one batched real-to-complex FFTW plan
// fills bins 0 .. N/2 of each column, the rest follow from the Hermitian
// symmetry of a real sequence's transform, F(N - k) = conj F(k).
#include <fftw3.h>

#include <cstdint>

#include "host/numkits.h"
#include "platform/fftw_guard.h"
#include "platform/numkits/records.h"

namespace {

using numkits_detail::holds;

class Plan {
public:
    explicit Plan(fftw_plan p) : p_(p) {}
    ~Plan() {
        if (p_) fftw_destroy_plan(p_);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    fftw_plan get() const { return p_; }

private:
    fftw_plan p_;
};

}  // namespace

_numkit_errcode siguniv_transform_discrete_fourier(const _univ_mat* M, int flags, UfnCallContext*,
                                                   _univ_mat* F) {
    if (!holds(M, UNIV_DOUBLE) || !holds(F, UNIV_COMPLEX) || M->rows != F->rows ||
        M->cols != F->cols)
        return NUMKIT_SIZE_MISMATCH;
    if (flags != 0) return NUMKIT_BAD_ARGUMENT;
    const int n = M->rows, cols = M->cols;
    double* in = static_cast<double*>(M->data);
    fftw_complex* out = static_cast<fftw_complex*>(F->data);
    // The plan is a batch of transforms of one column each; FFTW's own work
    // memory for them must be there before it plans.
    if (!fftw_guard::room_for_transform(uint64_t(n))) return NUMKIT_OUT_OF_MEMORY;
    // Column j of the output starts at j * n complex values; the plan
    // writes its first n / 2 + 1. FFTW_ESTIMATE plans without touching the
    // arrays, and an out-of-place real-to-complex transform keeps its input.
    Plan plan(fftw_plan_many_dft_r2c(1, &n, cols, in, nullptr, 1, n, out, nullptr, 1, n,
                                     FFTW_ESTIMATE));
    if (!plan.get()) return NUMKIT_OUT_OF_MEMORY;
    fftw_execute(plan.get());
    for (int64_t j = 0; j < cols; ++j) {
        fftw_complex* col = out + j * n;
        for (int64_t k = n / 2 + 1; k < n; ++k) {
            col[k][0] = col[n - k][0];
            col[k][1] = -col[n - k][1];
        }
    }
    return NUMKIT_OK;
}
