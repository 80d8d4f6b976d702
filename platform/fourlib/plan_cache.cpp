// The FFTW plan cache: a small table of plans, least recently used evicted
// first. Planning uses FFTW_ESTIMATE, which never touches the buffer it is
// given, so a plan can be made on a buffer that already holds data.
#include "platform/fourlib/plan_cache.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace fourlib {
namespace {

struct Entry {
    int rows;
    int cols;
    int sign;
    int alignment;
    SharedPlan plan;
    uint64_t last_use;
};

class PlanCache {
public:
    // Room for every entry up front: adding one never allocates, so a plan
    // is never lost to a failed insertion.
    PlanCache() { entries_.reserve(kCapacity); }
    SharedPlan get(int rows, int cols, int sign, fftw_complex* buffer) {
        // The planner is not reentrant; executing a plan is.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const int alignment = fftw_alignment_of(reinterpret_cast<double*>(buffer));
        ++clock_;
        for (Entry& e : entries_)
            if (e.rows == rows && e.cols == cols && e.sign == sign && e.alignment == alignment) {
                e.last_use = clock_;
                return e.plan;
            }
        // A column-major R x C array is a row-major C x R one.
        fftw_plan p =
            sign == kRealInput
                ? fftw_plan_dft_r2c_1d(rows, reinterpret_cast<double*>(buffer), buffer, FFTW_ESTIMATE)
            : cols == 1 ? fftw_plan_dft_1d(rows, buffer, buffer, sign, FFTW_ESTIMATE)
                        : fftw_plan_dft_2d(cols, rows, buffer, buffer, sign, FFTW_ESTIMATE);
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
        entries_.push_back(Entry{rows, cols, sign, alignment, shared, clock_});
        return shared;
    }

private:
    static constexpr size_t kCapacity = 32;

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

SharedPlan cached_plan(int rows, int cols, int sign, fftw_complex* buffer) {
    return cache().get(rows, cols, sign, buffer);
}

}  // namespace fourlib
