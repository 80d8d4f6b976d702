// Registration of function packs by identifier, the signature descriptors
// and the list datum of the host.
#include <cstring>
#include <map>
#include <mutex>

#include "platform/ufn/ufn_host.h"

// Maps a pack's GUID to the module pointer registered for it, with one mutex held through each
// register, unregister and lookup. Apart from that map, a static table holds the argument counts
// that the exported signature pointers refer to.
struct sFunctionInfo {
    int arguments;   // -1: a count followed by that many
};

namespace {

sFunctionInfo g_descriptors[5] = {{1}, {2}, {3}, {4}, {-1}};

struct Key {
    GUID g;
    bool operator<(const Key& o) const { return std::memcmp(&g, &o.g, sizeof g) < 0; }
};

// Built on first use, so a pack registering during static initialisation finds a ready map.
std::map<Key, void*>& registry() {
    static std::map<Key, void*> r;
    return r;
}
std::mutex g_registry_mutex;

}  // namespace

sFunctionInfo* Any_to_Any = &g_descriptors[0];
sFunctionInfo* Any_Any_to_Any = &g_descriptors[1];
sFunctionInfo* Any_Any_Any_to_Any = &g_descriptors[2];
sFunctionInfo* Any_Any_Any_Any_to_Any = &g_descriptors[3];
sFunctionInfo* Variable_to_Any = &g_descriptors[4];

uint32_t CWD_sUnIdent = 0x43574455u;

int RegisterUfnFunctionPack(void* module, const GUID* pack) {
    if (!pack) return 1;
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    // Registering the same GUID again replaces its module and still returns 0.
    registry()[Key{*pack}] = module;
    return 0;
}

int UnregisterUfnFunctionPack(const GUID* pack) {
    if (!pack) return 1;
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    // An unknown pack gives 1, as a null one does.
    return registry().erase(Key{*pack}) == 1 ? 0 : 1;
}

namespace ufn {

bool is_registered(const GUID* pack, void** module) {
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    // Unlike the two functions above, this needs a non-null pack.
    auto it = registry().find(Key{*pack});
    if (it == registry().end()) return false;
    if (module) *module = it->second;
    return true;
}

}  // namespace ufn
