// What the library publishes: the function table, its count, the name
// constants and the list cell, and the pack's identity.
#pragma once

#include <cstdint>

#include "host/ufn.h"

#define PACK_EXPORT __attribute__((visibility("default")))

// One record of the exported function table.
struct sFunctionEntry {
    sFunctionInfo* descriptor;
    uint32_t zero0;
    uint8_t zero1;
    uint8_t pad[3];
    sString* name;
    uint32_t zero2;
    void* entry;
    uint32_t zero3;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(sFunctionEntry, zero0) == 4 && offsetof(sFunctionEntry, zero1) == 8);
static_assert(offsetof(sFunctionEntry, pad) == 9 && offsetof(sFunctionEntry, name) == 12);
static_assert(offsetof(sFunctionEntry, zero2) == 16 && offsetof(sFunctionEntry, zero3) == 24);
static_assert(offsetof(sFunctionEntry, entry) == 20 && sizeof(sFunctionEntry) == 28);
#endif

extern "C" {
PACK_EXPORT extern const int numFuncs;
PACK_EXPORT extern sFunctionEntry theUfn[];
PACK_EXPORT extern sCons CWDLIST;
PACK_EXPORT int DllRegisterServer();
PACK_EXPORT int DllUnregisterServer();
}

namespace pack {

constexpr int kFunctionCount = 73;

const GUID* pack_identifier();
void* module_handle();
// The library entry point: keeps the module handle on process attach.
int library_entry(void* module, unsigned reason, void* reserved);
// The module's base address, as a module handle is.
void* own_module_base();

}  // namespace pack
