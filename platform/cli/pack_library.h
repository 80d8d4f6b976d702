// Loading a function pack: dlopen, registration, and the function table it
// exports, with the argument form of each record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/registry.h"

namespace cli {

// The argument form a record's descriptor names.
struct Form {
    const char* name;   // the descriptor's name, "unknown" for a foreign one
    int arguments;      // 1..4 fixed, -1 a count and that many, 0 unknown
};
Form form_of(const sFunctionInfo* descriptor);

class PackLibrary {
public:
    // Loads and registers the pack; on failure error() says why.
    explicit PackLibrary(const std::string& path);
    ~PackLibrary();
    PackLibrary(const PackLibrary&) = delete;
    PackLibrary& operator=(const PackLibrary&) = delete;

    bool loaded() const { return table_ != nullptr; }
    const std::string& error() const { return error_; }

    int count() const { return count_; }
    const sFunctionEntry& entry(int i) const { return table_[i]; }
    // The record registered under a name; null when there is none.
    const sFunctionEntry* find(std::string_view name) const;

private:
    void* handle_ = nullptr;
    const sFunctionEntry* table_ = nullptr;
    int count_ = 0;
    std::string error_;
};

// Where the pack is looked for when --pack is not given: the build's
// library directory, then ../lib next to the executable.
std::string default_pack_path();

// Calls a record's entry function with the given arguments; the count must
// suit the record's form (at most 6 for a variable count).
Anyval* call_entry(const sFunctionEntry& e, UfnCallContext* c, const std::vector<const Anyval*>& args);
constexpr int kMaxVariableArguments = 6;

}  // namespace cli
