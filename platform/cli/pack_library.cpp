// dlopen of the pack, its registration, the table lookup and the calls
// through a record's descriptor.
#include "platform/cli/pack_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace cli {

// Descriptors are compared by address, not by content, so one that lies elsewhere is unknown. Its
// argument count of 0 makes call_entry refuse the record.
Form form_of(const sFunctionInfo* d) {
    if (d == Any_to_Any) return {"Any_to_Any", 1};
    if (d == Any_Any_to_Any) return {"Any_Any_to_Any", 2};
    if (d == Any_Any_Any_to_Any) return {"Any_Any_Any_to_Any", 3};
    if (d == Any_Any_Any_Any_to_Any) return {"Any_Any_Any_Any_to_Any", 4};
    if (d == Variable_to_Any) return {"Variable_to_Any", -1};
    return {"unknown", 0};
}

// table_ is assigned last, after every check, so loaded() is true only when the symbols were found
// and registration succeeded. Each early return leaves count_ at 0 and a message in error_.
PackLibrary::PackLibrary(const std::string& path) {
    // RTLD_NOW makes an unresolved function symbol fail here, where it can be reported, and not in
    // the middle of a later call. RTLD_LOCAL keeps the pack's symbols from resolving those of
    // other libraries.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = dlerror();
        error_ = "cannot load " + path + ": " + (why ? why : "unknown error");
        return;
    }
    auto reg = reinterpret_cast<int (*)()>(dlsym(handle_, "DllRegisterServer"));
    auto count = static_cast<const int*>(dlsym(handle_, "numFuncs"));
    auto table = static_cast<const sFunctionEntry*>(dlsym(handle_, "theUfn"));
    if (!reg || !count || !table) {
        error_ = path + " does not export DllRegisterServer, numFuncs and theUfn";
        return;
    }
    if (const int rc = reg(); rc != 0) {
        error_ = "registration of " + path + " failed with code " + std::to_string(rc);
        return;
    }
    // The count is read only after registration has returned 0.
    count_ = *count;
    table_ = table;
}

PackLibrary::~PackLibrary() {
    // The pack's static data stays mapped until exit; values made by the
    // host may still point into it, so the library is not closed.
}

// A linear search in which the first of several equal names wins. Records without a name are
// skipped, and a pack that failed to load has no records to search.
const sFunctionEntry* PackLibrary::find(std::string_view name) const {
    for (int i = 0; i < count_; ++i)
        if (table_[i].name && table_[i].name->text && name == table_[i].name->text) return &table_[i];
    return nullptr;
}

std::string default_pack_path() {
    const std::string name = "/libkalvo_signal.so";
#ifdef KALVO_PACK_DIR
    const std::string built = std::string(KALVO_PACK_DIR) + name;
    if (access(built.c_str(), R_OK) == 0) return built;
#endif
    char exe[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, size_t(n));
        // `/opt/k/bin/kalvo` becomes `/opt/k/bin`, and the result is
        // `/opt/k/bin/../lib/libkalvo_signal.so`.
        dir.erase(dir.find_last_of('/'));
        return dir + "/../lib" + name;
    }
    return "." + name;
}

Anyval* call_entry(const sFunctionEntry& e, UfnCallContext* c, const std::vector<const Anyval*>& a) {
    using F1 = Anyval* (*)(UfnCallContext*, const Anyval*);
    using F2 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*);
    using F3 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*);
    using F4 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*, const Anyval*);
    using FV = Anyval* (*)(UfnCallContext*, int, ...);
    const int n = int(a.size());
    const int form = form_of(e.descriptor).arguments;
    // A function must be called through its own type, so a wrong argument count returns null
    // before any cast. Forms -1 and 0 pass this test and are settled by the switch.
    if (!e.entry || (form > 0 && n != form)) return nullptr;
    switch (form) {
    case 1: return reinterpret_cast<F1>(e.entry)(c, a[0]);
    case 2: return reinterpret_cast<F2>(e.entry)(c, a[0], a[1]);
    case 3: return reinterpret_cast<F3>(e.entry)(c, a[0], a[1], a[2]);
    case 4: return reinterpret_cast<F4>(e.entry)(c, a[0], a[1], a[2], a[3]);
    case -1: {
        const FV f = reinterpret_cast<FV>(e.entry);
        // A vector cannot be spread over C varargs, so each count has its own call. Raising
        // kMaxVariableArguments needs a new case here, because a larger count returns null.
        switch (n) {
        case 0: return f(c, 0);
        case 1: return f(c, 1, a[0]);
        case 2: return f(c, 2, a[0], a[1]);
        case 3: return f(c, 3, a[0], a[1], a[2]);
        case 4: return f(c, 4, a[0], a[1], a[2], a[3]);
        case 5: return f(c, 5, a[0], a[1], a[2], a[3], a[4]);
        case 6: return f(c, 6, a[0], a[1], a[2], a[3], a[4], a[5]);
        default: break;
        }
        break;
    }
    default: break;
    }
    return nullptr;
}

}  // namespace cli
