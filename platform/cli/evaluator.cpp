// Statement evaluation. A statement that cannot be evaluated stops at the
// first problem and becomes a fail record; error values returned by the
// pack are ordinary results.
#include "platform/cli/evaluator.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "platform/cli/csv.h"
#include "platform/cli/interrupt.h"

namespace cli {
namespace {

// Why a statement cannot be evaluated.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string plural(int n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

Record failed(std::string reason) {
    Record r;
    r.failed = true;
    r.reason = std::move(reason);
    return r;
}

}  // namespace

std::optional<Record> Evaluator::run_line(std::string_view line) {
    std::optional<Statement> s;
    try {
        s = parse_statement(line);
    } catch (const SyntaxError& e) {
        return failed(e.what());
    } catch (const std::bad_alloc&) {
        return failed("out of memory");
    }
    if (!s) return std::nullopt;
    return run(*s);
}

Record Evaluator::run(const Statement& s) {
    Record r;
    r.target = s.target;
    try {
        const Anyval* v = eval(s.expr, r.leaked);
        r.value = from_host(v);
        // The host's values go before the variable's copy is made: a large
        // result is held twice at most, never three times.
        host_.reset();
        if (r.value.kind == Value::Kind::Other)
            throw Failure("the result is a value of kind " + std::to_string(r.value.tag));
        if (!s.target.empty()) variables_[s.target] = r.value;
    } catch (const Failure& e) {
        r.failed = true;
        r.reason = e.what();
    } catch (const std::bad_alloc&) {
        // The host's values go first, so that the record can be made.
        host_.reset();
        return failed("out of memory");
    }
    host_.reset();
    return r;
}

const Anyval* Evaluator::eval(const Expr& e, int& leaked) {
    switch (e.kind) {
    case Expr::Kind::Literal: return to_host(host_, e.literal);
    case Expr::Kind::Variable: {
        const auto it = variables_.find(e.name);
        if (it == variables_.end()) throw Failure("unknown name '" + e.name + "'");
        return to_host(host_, it->second);
    }
    case Expr::Kind::Call:
        if (e.name == "read" && !pack_.find(e.name)) return read(e, leaked);
        return call(e, leaked);
    }
    return nullptr;
}

const Anyval* Evaluator::read(const Expr& e, int& leaked) {
    if (e.args.size() != 1) throw Failure("read takes 1 argument");
    const Anyval* path = eval(e.args[0], leaked);
    if (path->tag == TAG_ERROR) return path;
    if (path->tag != TAG_STRING) throw Failure("read takes a file name in quotes");
    try {
        return to_host(host_, read_csv(as_string(path)->text));
    } catch (const std::runtime_error& err) {
        throw Failure(err.what());
    }
}

const Anyval* Evaluator::call(const Expr& e, int& leaked) {
    const sFunctionEntry* f = pack_.find(e.name);
    if (!f) throw Failure("unknown function '" + e.name + "'");
    if (!f->entry) throw Failure(e.name + " is not built");
    const Form form = form_of(f->descriptor);
    const int n = int(e.args.size());
    if (form.arguments == 0) throw Failure(e.name + " has an unknown descriptor");
    if (form.arguments > 0 && n != form.arguments)
        throw Failure(e.name + " takes " + plural(form.arguments, "argument"));
    if (form.arguments < 0 && n > kMaxVariableArguments)
        throw Failure(e.name + ": at most " + plural(kMaxVariableArguments, "argument") + " can be passed");

    // Inner calls first; each one's result stays readable until the
    // statement ends.
    std::vector<const Anyval*> args;
    args.reserve(e.args.size());
    // An error value in an argument ends the expression there: the first
    // one, in the order of evaluation, is the statement's value.
    for (const Expr& a : e.args) {
        args.push_back(eval(a, leaked));
        if (args.back()->tag == TAG_ERROR) return args.back();
    }

    host_.begin();
    Anyval* result = nullptr;
    bool escaped = false;
    {
        CallScope scope;
        try {
            result = call_entry(*f, host_.context(), args);
        } catch (...) {
            escaped = true;
        }
    }
    const ufn::CallOutcome out = host_.finish(result);
    leaked += out.leaked;
    if (escaped) throw Failure(e.name + " let an exception escape");
    if (!result) throw Failure(e.name + " returned no value");
    return result;
}

}  // namespace cli
