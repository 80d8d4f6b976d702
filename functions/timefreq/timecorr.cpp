// timecorr(x, name, nlag, step[, sigma]) and timecorr(x, "custom", step, K):
// the local autocorrelation of a real signal under a kernel of Cohen's
// class, one row per lag (row 0 lag zero), one column per time step,
// computed by the numeric library's lag kernels.
#include <cstring>

#include "functions/timefreq/timefreq_engine.h"
#include "functions/timefreq/timefreq_overloads.h"
#include "pack/errors.h"
#include "pack/memory.h"

namespace pack {
namespace {

constexpr const char* kUnknownDistribution = "Unknown time-frequency distribution";

using LagKernel = _numkit_errcode (*)(const _univ_mat*, int, UfnCallContext*, _univ_mat*);

// The kernels that take the signal and the step only.
constexpr struct {
    const char* name;
    LagKernel kernel;
} kNamedKernels[] = {
    {"wigner", &siguniv_timefreq_autocorrelate_wigner},
    {"cone", &siguniv_timefreq_autocorrelate_cone},
    {"marghill", &siguniv_timefreq_autocorrelate_margeneau_hill},
    {"bornjordan", &siguniv_timefreq_autocorrelate_born_jordan},
};
constexpr const char* kChoiWilliams = "choiwill";

// The kernel's name compared byte for byte.
bool named(const aString* name, const char* text) {
    return name->text && std::strcmp(name->text, text) == 0;
}

// The step: a whole scalar of at least 1 (standard message 32).
Checks& check_step(Checks& k, UfnCallContext* c, const aComplex* step, int arg) {
    return k.when([=] { return !isInteger(c, as_any(step)) || step->re < 1.0; },
                  MSG_NOT_INTEGER_AT_LEAST_1, arg);
}

// The records of one call: the signal and the lag matrix of L x F.
struct LagRecords {
    UnivRecord ux, uR;
    int64_t len = 0, F = 0;
};

// Makes ux (len x 1) and uR (L x F, F = len / step); null or the library's
// error.
Anyval* make_records(UfnCallContext* c, const aMatrix* x, int64_t L, int64_t step,
                     LagRecords* r) {
    r->len = x->rows > x->cols ? x->rows : x->cols;
    r->F = r->len / step;
    if (_numkit_errcode e = r->ux.make(r->len, 1, UNIV_DOUBLE)) return numkit_error(c, e);
    if (_numkit_errcode e = r->uR.make(L, r->F, UNIV_DOUBLE)) return numkit_error(c, e);
    return nullptr;
}

// A lag matrix the host cannot hold (its size word is 32 bits) is refused
// before the kernel spends its time on it.
bool result_fits(const _univ_mat* uR) {
    uint32_t size = 0;
    return matrix_size_word(uR->rows, uR->cols, &size);
}

// The lag matrix out of uR as a host matrix, or an error value; the records
// are freed on every path.
Anyval* lag_result(UfnCallContext* c, LagRecords& r) {
    r.ux.reset();
    const _univ_mat* uR = r.uR.get();
    Doubles array = alloc_doubles(uint64_t(uR->rows) * uint64_t(uR->cols));
    if (!array) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    aMatrix* made = make_matrix(c, uR->rows, uR->cols, std::move(array), nullptr);
    if (!made) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    Temp result(c, as_any(made));
    if (_numkit_errcode e = matuniv_assign_to_kalvo(uR, made)) return numkit_error(c, e);
    r.uR.reset();
    return result.take();
}

}  // namespace
}  // namespace pack

using namespace pack;

aMatrix* timecorr(UfnCallContext* c, const aRealVec* x, const aString* name,
                  const aPureReal* nlag, const aPureReal* step, const aPureReal* sigma) {
    Checks k(c);
    check_length(check_signal(k, x), c, nlag, 3).at_least(nlag->re, 2.0, ContextText{kFftLengthTooShort}, 3);
    check_sigma(check_step(k, c, step, 4), sigma)
        .when([=] { return named(name, "custom"); }, ContextText{kMissingKernel}, 2);
    if (k.failed()) return as_result(k.error());

    const int64_t S = whole_count(step->re);
    LagRecords r;
    if (Anyval* e = make_records(c, x, whole_count(nlag->re), S, &r)) return as_result(e);
    if (_numkit_errcode e = matuniv_assign_from_kalvo(x, r.ux.get()))
        return as_result(numkit_error(c, e));

    // The name is looked up only once the records exist and hold x.
    LagKernel kernel = nullptr;
    for (const auto& n : kNamedKernels)
        if (named(name, n.name)) kernel = n.kernel;
    const bool choi_williams = named(name, kChoiWilliams);
    if (!kernel && !choi_williams)
        return as_result(context_error(c, kUnknownDistribution, 2));
    if (!result_fits(r.uR.get())) return as_result(std_error(c, MSG_OUT_OF_MEMORY, 0));

    // S <= len here (F >= 1), so it fits the kernels' int.
    const _numkit_errcode e =
        choi_williams
            ? siguniv_timefreq_autocorrelate_choi_williams(r.ux.get(), sigma->re, int(S), c,
                                                           r.uR.get())
            : kernel(r.ux.get(), int(S), c, r.uR.get());
    if (e) return as_result(numkit_error(c, e));
    return as_result(lag_result(c, r));
}

aMatrix* timecorr(UfnCallContext* c, const aRealVec* x, const aPureReal* step,
                  const aRealMatrix* K) {
    Checks k(c);
    check_signal(k, x);
    check_step(k, c, step, 2)
        .no_imaginary(K, 3)
        .not_nested_std(K, 3)
        .when([=] { return K->cols < 2; }, MSG_TOO_SHORT, 3);
    if (k.failed()) return as_result(k.error());

    const int64_t S = whole_count(step->re);
    LagRecords r;
    UnivRecord uK;
    if (Anyval* e = make_records(c, x, K->cols, S, &r)) return as_result(e);
    if (_numkit_errcode e = uK.make(K->rows, K->cols, UNIV_DOUBLE))
        return as_result(numkit_error(c, e));
    if (_numkit_errcode e = matuniv_assign_from_kalvo(x, r.ux.get()))
        return as_result(numkit_error(c, e));
    if (_numkit_errcode e = matuniv_assign_from_kalvo(K, uK.get()))
        return as_result(numkit_error(c, e));
    if (!result_fits(r.uR.get())) return as_result(std_error(c, MSG_OUT_OF_MEMORY, 0));
    if (_numkit_errcode e =
            siguniv_timefreq_autocorrelate_custom(r.ux.get(), int(S), uK.get(), c, r.uR.get()))
        return as_result(numkit_error(c, e));
    uK.reset();
    return as_result(lag_result(c, r));
}

TIMEFREQ_HOST_OVERLOADS(timecorr)
