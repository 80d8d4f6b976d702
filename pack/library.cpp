// Library entry and self-registration under the pack's fixed identifier.
#include <dlfcn.h>

#include "host/registry.h"

namespace pack {
namespace {

// {6B1D3C52-9E47-4F0A-A8C3-5D2E71B04F96}
constexpr GUID kPackIdentifier = {0x6B1D3C52, 0x9E47, 0x4F0A,
                                  {0xA8, 0xC3, 0x5D, 0x2E, 0x71, 0xB0, 0x4F, 0x96}};

void* g_module = nullptr;

}  // namespace

const GUID* pack_identifier() { return &kPackIdentifier; }
void* module_handle() { return g_module; }

int library_entry(void* module, unsigned reason, void*) {
    constexpr unsigned kProcessAttach = 1;
    // Only reason 1 stores the handle; any other reason leaves it as it was and still returns 1.
    if (reason == kProcessAttach) g_module = module;
    return 1;
}

void* own_module_base() {
    Dl_info info{};
    // dladdr returns 0 on failure; this function's own address selects the loaded object that
    // contains it.
    if (dladdr(reinterpret_cast<void*>(&own_module_base), &info) == 0) return nullptr;
    return info.dli_fbase;
}

}  // namespace pack

extern "C" {
int DllRegisterServer() {
    // Passes a null handle unless library_entry has run with reason 1 before.
    return RegisterUfnFunctionPack(pack::module_handle(), pack::pack_identifier());
}
// Goes by the identifier alone, so no stored handle is needed.
int DllUnregisterServer() { return UnregisterUfnFunctionPack(pack::pack_identifier()); }
}
