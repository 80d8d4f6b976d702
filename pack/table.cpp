// The exported name constants, list cell and function table, and the
// start-up that fills them: name lengths first, then the list cell, then the
// table, then the library entry point.
//
// Each function's source file defines its entry function name_entry; a
// function whose file is not in the build has a null entry in its record.
#include <cstring>

#include "host/registry.h"

#define PARAMS_Any_to_Any (UfnCallContext*, const Anyval*)
#define PARAMS_Any_Any_to_Any (UfnCallContext*, const Anyval*, const Anyval*)
#define PARAMS_Any_Any_Any_to_Any (UfnCallContext*, const Anyval*, const Anyval*, const Anyval*)
#define PARAMS_Any_Any_Any_Any_to_Any \
    (UfnCallContext*, const Anyval*, const Anyval*, const Anyval*, const Anyval*)
#define PARAMS_Variable_to_Any (UfnCallContext*, int, ...)

#define PACK_FUNCTION(name, descriptor) \
    Anyval* name##_entry PARAMS_##descriptor __attribute__((weak, visibility("hidden")));
#include "pack/functions.def"
#undef PACK_FUNCTION

extern "C" {
#define PACK_FUNCTION(name, descriptor) PACK_EXPORT sString string_##name = {TAG_STRING, #name, 0};
#include "pack/functions.def"
#undef PACK_FUNCTION

const int numFuncs = pack::kFunctionCount;
sCons CWDLIST = {0, 0};
sFunctionEntry theUfn[pack::kFunctionCount] = {};
}

namespace {

bool init_name_lengths() {
#define PACK_FUNCTION(name, descriptor) \
    string_##name.length = int32_t(std::strlen(string_##name.text) + 1);
#include "pack/functions.def"
#undef PACK_FUNCTION
    return true;
}

bool init_cwdlist() {
    CWDLIST.car = CWD_sUnIdent;
    CWDLIST.cdr = 0;
    return true;
}

bool init_function_table() {
    int i = 0;
#define PACK_FUNCTION(name, descriptor)                                                  \
    theUfn[i++] = sFunctionEntry{descriptor, 0, 0, {0, 0, 0}, &string_##name, 0,        \
                                 reinterpret_cast<void*>(&name##_entry), 0};
#include "pack/functions.def"
#undef PACK_FUNCTION
    return i == pack::kFunctionCount;
}

// Dynamic initialisation runs in definition order within this file.
const bool names_ready = init_name_lengths();
const bool cwdlist_ready = init_cwdlist();
const bool table_ready = init_function_table();
const int attached = pack::library_entry(pack::own_module_base(), 1, nullptr);

}  // namespace
