// Evaluates statements against a loaded pack: literals become host values,
// calls go through the function table, each call in its own begin/finish,
// and assignments keep a copy of their value for later statements.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cli/pack_library.h"
#include "platform/cli/parser.h"
#include "platform/cli/value.h"
#include "platform/ufn/ufn_host.h"

namespace cli {

// What one statement printed: its value, or why it could not be evaluated.
struct Record {
    bool failed = false;
    std::string reason;   // when failed
    std::string target;   // the assigned name, if any
    Value value;
    int leaked = 0;       // matrices left unreleased by the statement's calls
};

class Evaluator {
public:
    Evaluator(ufn::Host& host, const PackLibrary& pack) : host_(host), pack_(pack) {}

    // Nothing for a blank or comment-only line.
    std::optional<Record> run_line(std::string_view line);
    Record run(const Statement& s);

private:
    const Anyval* eval(const Expr& e, int& leaked);
    const Anyval* call(const Expr& e, int& leaked);
    const Anyval* read(const Expr& e, int& leaked);

    ufn::Host& host_;
    const PackLibrary& pack_;
    std::map<std::string, Value> variables_;
};

}  // namespace cli
