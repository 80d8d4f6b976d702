// Work memory of the numeric-utility library: numkit_malloc/numkit_free, the
// ledger of live blocks (pointer to byte count), the large blocks kept for
// reuse, and the test hooks that inject allocation failures and read the
// ledger.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/numkits/numkits_test.h"
#include "platform/numkits/work_memory.h"

namespace {

// A block as taken: the byte count asked for and the bytes it holds.
struct Block {
    uint64_t bytes;
    uint64_t capacity;
};

// Large blocks given back are kept for the next request they can serve: a
// computation makes records of the same few sizes call after call, and
// fresh multi-megabyte blocks cost more in page faults than the work done
// in them. At most kKeptBlocks blocks of kMinKept bytes or more,
// kKeptBytes in all, each serving requests of half its size or more.
constexpr uint64_t kMinKept = uint64_t(64) << 10;
constexpr uint64_t kKeptBytes = uint64_t(64) << 20;
constexpr size_t kKeptBlocks = 8;

struct Kept {
    void* p;
    uint64_t capacity;
};

struct Ledger {
    std::mutex lock;
    std::unordered_map<void*, Block> live;
    Kept kept[kKeptBlocks] = {};
    uint64_t kept_bytes = 0;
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

// A kept block for bytes (the smallest that serves), or null.
void* reuse(Ledger& l, uint64_t bytes, uint64_t* capacity) {
    if (bytes < kMinKept) return nullptr;
    Kept* best = nullptr;
    for (Kept& k : l.kept)
        if (k.p && k.capacity >= bytes && k.capacity / 2 <= bytes &&
            (!best || k.capacity < best->capacity))
            best = &k;
    if (!best) return nullptr;
    void* p = best->p;
    *capacity = best->capacity;
    l.kept_bytes -= best->capacity;
    *best = Kept{};
    return p;
}

// Keeps a returned block when there is room, else frees it.
void keep_or_free(Ledger& l, void* p, uint64_t capacity) {
    if (capacity >= kMinKept && l.kept_bytes + capacity <= kKeptBytes)
        for (Kept& k : l.kept)
            if (!k.p) {
                k = Kept{p, capacity};
                l.kept_bytes += capacity;
                return;
            }
    std::free(p);
}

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
    uint64_t capacity = n;
    void* block = reuse(l, bytes, &capacity);
    if (block && zeroed) std::memset(block, 0, n);
    if (!block) block = zeroed ? std::calloc(n, 1) : std::malloc(n);
    if (!block) return NUMKIT_OUT_OF_MEMORY;
    try {
        l.live.emplace(block, Block{bytes, capacity});
    } catch (const std::bad_alloc&) {
        keep_or_free(l, block, capacity);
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
    if (bytes && it->second.bytes != *bytes) l.matched = false;
    const uint64_t capacity = it->second.capacity;
    l.live.erase(it);
    keep_or_free(l, p, capacity);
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
