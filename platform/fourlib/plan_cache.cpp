// The FFTW plan cache: a small table of plans, least recently used evicted
// first. Planning uses FFTW_ESTIMATE, which never touches the buffer it is
// given, so a plan can be made on a buffer that already holds data.
#include "platform/fourlib/plan_cache.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace fourlib {
namespace {

struct Entry {
    int rows;
    int cols;
    int sign;
    int alignment;
    fftw_plan plan;
    uint64_t last_use;
};

class PlanCache {
public:
    // Room for every entry up front: adding one never allocates, so a plan
    // is never lost to a failed insertion.
    PlanCache() { entries_.reserve(kCapacity); }
    ~PlanCache() {
        for (Entry& e : entries_) fftw_destroy_plan(e.plan);
    }

    fftw_plan get(int rows, int cols, int sign, fftw_complex* buffer) {
        // The planner is not reentrant; executing a plan is.
        std::lock_guard<std::mutex> guard(lock_);
        const int alignment = fftw_alignment_of(reinterpret_cast<double*>(buffer));
        ++clock_;
        for (Entry& e : entries_)
            if (e.rows == rows && e.cols == cols && e.sign == sign && e.alignment == alignment) {
                e.last_use = clock_;
                return e.plan;
            }
        // A column-major R x C array is a row-major C x R one.
        fftw_plan p = cols == 1
                          ? fftw_plan_dft_1d(rows, buffer, buffer, sign, FFTW_ESTIMATE)
                          : fftw_plan_dft_2d(cols, rows, buffer, buffer, sign, FFTW_ESTIMATE);
        if (!p) return nullptr;
        if (entries_.size() >= kCapacity) evict_oldest();
        entries_.push_back(Entry{rows, cols, sign, alignment, p, clock_});
        return p;
    }

private:
    static constexpr size_t kCapacity = 32;

    void evict_oldest() {
        size_t oldest = 0;
        for (size_t i = 1; i < entries_.size(); ++i)
            if (entries_[i].last_use < entries_[oldest].last_use) oldest = i;
        fftw_destroy_plan(entries_[oldest].plan);
        entries_.erase(entries_.begin() + std::ptrdiff_t(oldest));
    }

    std::mutex lock_;
    std::vector<Entry> entries_;
    uint64_t clock_ = 0;
};

PlanCache& cache() {
    static PlanCache c;
    return c;
}

}  // namespace

fftw_plan cached_plan(int rows, int cols, int sign, fftw_complex* buffer) {
    return cache().get(rows, cols, sign, buffer);
}

}  // namespace fourlib
