// The FFTW plan cache: a small table of plans, least recently used evicted
// first.
#include "platform/fourlib/plan_cache.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace fourlib {
namespace {

struct Entry {
    PlanKind kind;
    int rows;
    int cols;
    int sign;
    int alignment;   // of the real array and of the spectrum, combined
    SharedPlan plan;
    uint64_t last_use;
};

class PlanCache {
public:
    // Room for every entry up front: adding one never allocates, so a plan
    // is never lost to a failed insertion.
    PlanCache() { entries_.reserve(kCapacity); }
    SharedPlan get(PlanKind kind, int rows, int cols, int sign, double* real,
                   fftw_complex* spectrum) {
        // The planner is not reentrant; executing a plan is.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const int alignment = (real ? fftw_alignment_of(real) : 0) * 64 +
                              fftw_alignment_of(reinterpret_cast<double*>(spectrum));
        ++clock_;
        for (Entry& e : entries_)
            if (e.kind == kind && e.rows == rows && e.cols == cols && e.sign == sign &&
                e.alignment == alignment) {
                e.last_use = clock_;
                return e.plan;
            }
        fftw_plan p = make_plan(kind, rows, cols, sign, real, spectrum);
        if (!p) return nullptr;
        // Destroying a plan is planner work too: the last holder destroys
        // it under the lock (recursive, as eviction already holds it).
        SharedPlan shared;
        try {
            shared = SharedPlan(p, [this](fftw_plan q) {
                std::lock_guard<std::recursive_mutex> g(lock_);
                fftw_destroy_plan(q);
            });
        } catch (const std::bad_alloc&) {
            fftw_destroy_plan(p);
            return nullptr;
        }
        if (entries_.size() >= kCapacity) evict_oldest();
        entries_.push_back(Entry{kind, rows, cols, sign, alignment, shared, clock_});
        return shared;
    }

private:
    static constexpr size_t kCapacity = 32;

    // A column-major R x C array is a row-major C x R one.
    static fftw_plan make_plan(PlanKind kind, int rows, int cols, int sign, double* real,
                               fftw_complex* spectrum) {
        const unsigned flags = FFTW_ESTIMATE;
        switch (kind) {
        case PlanKind::Complex:
            return cols == 1 ? fftw_plan_dft_1d(rows, spectrum, spectrum, sign, flags)
                             : fftw_plan_dft_2d(cols, rows, spectrum, spectrum, sign, flags);
        case PlanKind::RealToHalf:
            return cols == 1 ? fftw_plan_dft_r2c_1d(rows, real, spectrum, flags)
                             : fftw_plan_dft_r2c_2d(cols, rows, real, spectrum, flags);
        case PlanKind::HalfToReal:
            return cols == 1 ? fftw_plan_dft_c2r_1d(rows, spectrum, real, flags)
                             : fftw_plan_dft_c2r_2d(cols, rows, spectrum, real, flags);
        }
        return nullptr;
    }

    void evict_oldest() {
        size_t oldest = 0;
        for (size_t i = 1; i < entries_.size(); ++i)
            if (entries_[i].last_use < entries_[oldest].last_use) oldest = i;
        // Erasing drops the cache's hold; a caller still executing the plan
        // keeps it alive until it lets go.
        entries_.erase(entries_.begin() + std::ptrdiff_t(oldest));
    }

    std::recursive_mutex lock_;
    std::vector<Entry> entries_;
    uint64_t clock_ = 0;
};

PlanCache& cache() {
    static PlanCache c;
    return c;
}

}  // namespace

SharedPlan cached_plan(PlanKind kind, int rows, int cols, int sign, double* real,
                       fftw_complex* spectrum) {
    return cache().get(kind, rows, cols, sign, real, spectrum);
}

}  // namespace fourlib
