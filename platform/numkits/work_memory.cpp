// Work memory of the numeric-utility library: numkit_malloc/numkit_free, the
// ledger of live blocks (pointer to byte count) and the test hooks that
// inject allocation failures and read the ledger.
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/numkits/numkits_test.h"
#include "platform/numkits/work_memory.h"

namespace {

struct Ledger {
    std::mutex lock;
    std::unordered_map<void*, uint64_t> live;
    int fail_at = 0;         // allocation number that fails, 0 = none
    int allocations = 0;     // since the last reset
    bool matched = true;     // every return so far named the right size
};

Ledger& ledger() {
    static Ledger l;
    return l;
}

// Largest block we try to obtain: anything above cannot be addressed as
// one object.
constexpr uint64_t kMaxBlock = uint64_t(PTRDIFF_MAX);

}  // namespace

namespace numkits_detail {

_numkit_errcode take_block(uint64_t bytes, bool zeroed, void** p) {
    if (!p) return NUMKIT_OUT_OF_MEMORY;
    *p = nullptr;
    Ledger& l = ledger();
    std::lock_guard<std::mutex> guard(l.lock);
    ++l.allocations;
    if (l.fail_at > 0 && l.allocations == l.fail_at) return NUMKIT_OUT_OF_MEMORY;
    if (bytes > kMaxBlock) return NUMKIT_OUT_OF_MEMORY;
    // A zero-byte request still yields a distinct block the caller returns.
    const size_t n = bytes == 0 ? 1 : size_t(bytes);
    void* block = zeroed ? std::calloc(n, 1) : std::malloc(n);
    if (!block) return NUMKIT_OUT_OF_MEMORY;
    try {
        l.live.emplace(block, bytes);
    } catch (const std::bad_alloc&) {
        std::free(block);
        return NUMKIT_OUT_OF_MEMORY;
    }
    *p = block;
    return NUMKIT_OK;
}

namespace {

// Returns a block; with a byte count, also checks it is the one the block
// was taken with.
void give(void* p, const uint64_t* bytes) {
    if (!p) return;
    Ledger& l = ledger();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.live.find(p);
    if (it == l.live.end()) {
        // Not ours, or returned twice: freeing it would corrupt the heap.
        l.matched = false;
        return;
    }
    if (bytes && it->second != *bytes) l.matched = false;
    l.live.erase(it);
    std::free(p);
}

}  // namespace

void give_block(void* p, uint64_t bytes) { give(p, &bytes); }
void give_block(void* p) { give(p, nullptr); }

}  // namespace numkits_detail

_numkit_errcode numkit_malloc(uint64_t bytes, void** p) {
    return numkits_detail::take_block(bytes, false, p);
}

void numkit_free(void* p, uint64_t bytes) { numkits_detail::give_block(p, bytes); }

namespace numkits_test {

void fail_malloc_at(int k) {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> guard(l.lock);
    l.fail_at = k > 0 ? k : 0;
}

void reset() {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> guard(l.lock);
    l.allocations = 0;
    l.matched = true;
}

int64_t outstanding_blocks() {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> guard(l.lock);
    return int64_t(l.live.size());
}

bool sizes_matched() {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.matched;
}

}  // namespace numkits_test
