// imguniv_filter_quantile: a running quantile down every column of a record
// over the rows that a mask selects, the window clipped at the column's ends.
//
// The rows the window of row r can reach form a span of w = (last one of the
// mask) - (first one) + 1 rows. The column is cut into blocks of w rows;
// each block is sorted once and merged with the next, which ranks every
// sample that the windows of w consecutive rows see. A Fenwick tree over
// those ranks (at most 2w) holds the current window: moving down one row
// removes and inserts one sample per run of ones in the mask, and the k-th
// smallest is found by binary descent. A row costs O(log w) per run, a block
// O(w log w) to sort: O(R log w) a column, whatever the quantile.
#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <cstring>

#include "host/numkits.h"
#include "platform/numkits/records.h"
#include "platform/numkits/work_memory.h"

namespace {

using numkits_detail::WorkArray;

// A sample keyed for sorting. The key orders doubles as their values do
// (negative zero just below positive zero, NaNs beyond the infinities, so
// that the order stays total); the row breaks ties.
struct Keyed {
    uint64_t key;
    int64_t row;
};

inline bool before(const Keyed& a, const Keyed& b) {
    return a.key < b.key || (a.key == b.key && a.row < b.row);
}

constexpr uint64_t kSignBit = uint64_t(1) << 63;
constexpr uint64_t kInfBits = 0x7ff0000000000000u;

inline uint64_t bits_of(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline uint64_t order_key(uint64_t b) { return (b & kSignBit) ? ~b : b | kSignBit; }

// A run of ones in the mask: offsets first .. end - 1.
struct Run {
    int64_t first;
    int64_t end;
};

bool mask_element_set(const _univ_mat* mask, int64_t i) {
    if (mask->type == UNIV_UBYTE) return static_cast<const uint8_t*>(mask->data)[i] != 0;
    return static_cast<const double*>(mask->data)[i] != 0.0;
}

// A Fenwick tree of counts over positions 0 .. size - 1, size a power of two.
class CountTree {
public:
    CountTree(int32_t* t, int64_t size) : t_(t), size_(size) {}

    // Counts from a presence array of 0s and 1s, in O(size).
    void build(const uint8_t* present) {
        for (int64_t x = 1; x <= size_; ++x) t_[x] = present[x - 1];
        for (int64_t x = 1; x <= size_; ++x) {
            const int64_t up = x + (x & -x);
            if (up <= size_) t_[up] += t_[x];
        }
    }
    void add(int64_t i, int32_t d) {
        for (int64_t x = i + 1; x <= size_; x += x & -x) t_[x] += d;
    }
    // Position of the k-th (from 0) counted element.
    int64_t kth(int64_t k) const {
        int64_t pos = 0, rest = k + 1;
        for (int64_t step = size_; step > 0; step >>= 1) {
            const int64_t next = pos + step;
            if (next <= size_ && t_[next] < rest) {
                pos = next;
                rest -= t_[next];
            }
        }
        return pos;
    }

private:
    int32_t* t_;   // t_[1 .. size]
    int64_t size_;
};

int64_t power_of_two_at_least(int64_t n) {
    int64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The filter of one column, with the work arrays of the call.
class ColumnFilter {
public:
    ColumnFilter(int64_t rows, const Run* runs, int64_t nruns, int64_t origin, int64_t span,
                 int64_t held, double q, Keyed* cur, Keyed* next, int64_t* rank, double* value,
                 uint8_t* present, CountTree tree)
        : rows_(rows), runs_(runs), nruns_(nruns), origin_(origin), w_(span), held_(held),
          q_(q), cur_(cur), next_(next), rank_(rank), value_(value), present_(present),
          tree_(tree) {}

    // Filters x into y; false when some row's window holds no sample.
    bool run(const double* x, double* y) {
        // Block b holds the rows b w + s0 .. (b + 1) w + s0 - 1.
        const int64_t s0 = runs_[0].first - origin_;
        int64_t ncur = sort_block(x, s0, cur_);
        for (int64_t j = 0; j * w_ < rows_; ++j) {
            const int64_t base = j * w_ + s0;
            const int64_t nnext = sort_block(x, base + w_, next_);
            // Rows lo .. lo + ncur + nnext - 1 of the column: the samples
            // that the windows of rows j w .. (j + 1) w - 1 can reach.
            const int64_t lo = std::max<int64_t>(std::min(base, rows_), 0);
            merge_ranks(x, ncur, nnext, lo);
            if (!filter_rows(y, j * w_, std::min(rows_, (j + 1) * w_), lo)) return false;
            std::swap(cur_, next_);
            ncur = nnext;
        }
        return true;
    }

    bool saw_nan() const { return nan_; }

private:
    // The samples of rows start .. start + w - 1 inside the column, sorted.
    int64_t sort_block(const double* x, int64_t start, Keyed* out) {
        const int64_t a = std::clamp<int64_t>(start, 0, rows_);
        const int64_t b = std::clamp<int64_t>(start + w_, 0, rows_);
        for (int64_t r = a; r < b; ++r) {
            const uint64_t bits = bits_of(x[r]);
            if ((bits & ~kSignBit) > kInfBits) nan_ = true;
            out[r - a] = Keyed{order_key(bits), r};
        }
        std::sort(out, out + (b - a), before);
        return b - a;
    }

    // Ranks of the samples of two neighbouring blocks, and the samples by
    // rank.
    void merge_ranks(const double* x, int64_t na, int64_t nb, int64_t lo) {
        int64_t i = 0, k = 0, n = 0;
        while (i < na || k < nb) {
            const Keyed& e = (k >= nb || (i < na && before(cur_[i], next_[k]))) ? cur_[i++] : next_[k++];
            rank_[e.row - lo] = n;
            value_[n++] = x[e.row];
        }
    }

    // Rows first .. last - 1 of the chunk whose samples start at row lo.
    bool filter_rows(double* y, int64_t first, int64_t last, int64_t lo) {
        // The window of the first row, counted from scratch.
        std::fill(present_, present_ + held_, uint8_t(0));
        int64_t m = 0;
        for (int64_t k = 0; k < nruns_; ++k) {
            const int64_t a = std::max<int64_t>(first - origin_ + runs_[k].first, 0);
            const int64_t b = std::min<int64_t>(first - origin_ + runs_[k].end, rows_);
            for (int64_t p = a; p < b; ++p) present_[rank_[p - lo]] = 1;
            m += std::max<int64_t>(b - a, 0);
        }
        tree_.build(present_);
        for (int64_t r = first; r < last; ++r) {
            if (r > first) {
                // Each run loses its top sample and gains one below.
                for (int64_t k = 0; k < nruns_; ++k) {
                    const int64_t out = r - 1 - origin_ + runs_[k].first;
                    const int64_t in = r - 1 - origin_ + runs_[k].end;
                    if (out >= 0 && out < rows_) {
                        tree_.add(rank_[out - lo], -1);
                        --m;
                    }
                    if (in >= 0 && in < rows_) {
                        tree_.add(rank_[in - lo], 1);
                        ++m;
                    }
                }
            }
            if (m == 0) return false;
            y[r] = quantile(m);
        }
        return true;
    }

    // The sorted value at position q (m - 1), interpolated linearly between
    // its two neighbours; evaluated in extended precision. A whole position
    // reads one value, so infinities pass through unmixed.
    double quantile(int64_t m) const {
        const long double h = static_cast<long double>(q_) * static_cast<long double>(m - 1);
        const int64_t at = static_cast<int64_t>(h);
        const long double frac = h - static_cast<long double>(at);
        const double a = value_[tree_.kth(at)];
        if (frac == 0.0L) return a;
        const double b = value_[tree_.kth(at + 1)];
        return static_cast<double>((1.0L - frac) * a + frac * b);
    }

    int64_t rows_;
    const Run* runs_;
    int64_t nruns_;
    int64_t origin_;
    int64_t w_;
    int64_t held_;
    double q_;
    Keyed* cur_;
    Keyed* next_;
    int64_t* rank_;
    double* value_;
    uint8_t* present_;
    CountTree tree_;
    bool nan_ = false;
};

}  // namespace

_numkit_errcode imguniv_filter_quantile(const _univ_mat* in, const _univ_mat* mask, int origin,
                                        int options, double q, UfnCallContext* /*context*/,
                                        _univ_mat* out) {
    using numkits_detail::holds_storage;
    if (!in || !mask || !out || !holds_storage(in) || !holds_storage(mask) || !holds_storage(out))
        return NUMKIT_BAD_DIMENSIONS;
    if (in->rows != out->rows || in->cols != out->cols) return NUMKIT_SIZE_MISMATCH;
    if (in->type != UNIV_DOUBLE || out->type != UNIV_DOUBLE ||
        (mask->type != UNIV_UBYTE && mask->type != UNIV_DOUBLE) || options != 0)
        return NUMKIT_BAD_ARGUMENT;
    // Rows are read after earlier rows have been written: no filtering in
    // place.
    if (in->data == out->data) return NUMKIT_BAD_ARGUMENT;
    if (!(q >= 0.0 && q <= 1.0)) return NUMKIT_BAD_ARGUMENT;

    const int64_t n = mask->count;
    int64_t nruns = 0;
    for (int64_t i = 0; i < n; ++i)
        if (mask_element_set(mask, i) && (i == 0 || !mask_element_set(mask, i - 1))) ++nruns;
    if (nruns == 0) return NUMKIT_BAD_ARGUMENT;
    WorkArray<Run> runs{uint64_t(nruns)};
    if (!runs) return NUMKIT_OUT_OF_MEMORY;
    for (int64_t i = 0, k = 0; i < n; ++i) {
        if (!mask_element_set(mask, i)) continue;
        if (i == 0 || !mask_element_set(mask, i - 1)) runs[uint64_t(k++)] = Run{i, i + 1};
        else runs[uint64_t(k - 1)].end = i + 1;
    }

    const int64_t rows = in->rows, cols = in->cols;
    const int64_t span = runs[uint64_t(nruns - 1)].end - runs[0].first;
    // A block holds at most min(w, R) samples, two blocks at most R.
    const int64_t block = std::min(span, rows);
    const int64_t held = std::min(2 * span, rows);
    const int64_t size = power_of_two_at_least(held);
    WorkArray<Keyed> cur{uint64_t(block)}, next{uint64_t(block)};
    WorkArray<int64_t> rank{uint64_t(held)};
    WorkArray<double> value{uint64_t(held)};
    WorkArray<uint8_t> present{uint64_t(size)};
    WorkArray<int32_t> tree{uint64_t(size) + 1};
    if (!cur || !next || !rank || !value || !present || !tree) return NUMKIT_OUT_OF_MEMORY;
    // Ranks beyond the samples held stay absent.
    std::fill(present.get(), present.get() + size, uint8_t(0));

    ColumnFilter filter(rows, runs.get(), nruns, origin, span, held, q, cur.get(), next.get(),
                        rank.get(), value.get(), present.get(), CountTree(tree.get(), size));
    const double* x = static_cast<const double*>(in->data);
    double* y = static_cast<double*>(out->data);
    for (int64_t j = 0; j < cols; ++j)
        if (!filter.run(x + j * rows, y + j * rows)) return NUMKIT_BAD_ARGUMENT;
    // The order above is total; a NaN among the samples is still the
    // invalid operation that an ordered comparison with it raises.
    if (filter.saw_nan()) std::feraiseexcept(FE_INVALID);
    return NUMKIT_OK;
}
