// The host side of the runtime: argument values, one call's accounting,
// failure injection and the seed.
#include <algorithm>
#include <cstring>

#include "platform/ufn/state.h"

namespace ufn {

// Builds argument values as boxes held in the State's values map, and brackets one call of a
// function between begin and finish. What the call makes through the State joins the same map, so
// reset or the destructor frees it all together. Run begin before each call, since polls, releases
// and injections count from there; finish then reports the matrices still in made_by_mk.
Host::Host() : s_(new State) {}
Host::~Host() { delete s_; }

UfnCallContext* Host::context() { return &s_->ctx; }

Anyval* Host::scalar(double re, double im) {
    auto b = std::make_unique<ScalarBox>();
    // The mark makes releaseValue null the caller's pointer but leave the box alive until reset.
    b->argument = true;
    b->v.tag = TAG_SCALAR;
    b->v.re = re;
    b->v.im = im;
    return s_->keep(std::move(b));
}

Anyval* Host::matrix(int rows, int cols, const std::vector<double>& re,
                     const std::vector<double>& im, int ld, uint32_t flags) {
    // The default of -1 lands here too; a stride below rows would make columns overlap.
    if (ld < rows) ld = rows;
    const size_t n = size_t(ld) * size_t(cols);
    auto fill = [&](const std::vector<double>& src) -> double* {
        if (src.empty()) return nullptr;
        double* d = new double[std::max<size_t>(n, 1)];
        std::fill_n(d, std::max<size_t>(n, 1), 0.0);
        // A short source leaves zeros in the tail and a long one is cut: cols 2 with ld 3 gives n
        // = 6, so five numbers leave d[5] at 0.
        std::copy_n(src.begin(), std::min(src.size(), n), d);
        return d;
    };
    auto b = std::make_unique<MatrixBox>();
    b->argument = true;
    b->v.tag = TAG_MATRIX;
    b->v.ld = ld;
    // Counts elements without the stride's padding: 2 x 2 with ld 3 gives 32, though each array
    // holds 48 bytes.
    b->v.size = uint32_t(uint64_t(rows) * uint64_t(cols) * 8u);
    b->v.re = fill(re);
    b->v.im = fill(im);
    b->v.rows = rows;
    b->v.cols = cols;
    b->v.flags = flags;
    return s_->keep(std::move(b));
}

Anyval* Host::string(const char* text) {
    auto b = std::make_unique<StringBox>();
    b->argument = true;
    const size_t n = std::strlen(text) + 1;
    b->text = new char[n];
    std::memcpy(b->text, text, n);
    b->v.tag = TAG_STRING;
    b->v.text = b->text;
    return s_->keep(std::move(b));
}

Anyval* Host::other(int32_t tag) {
    auto b = std::make_unique<OtherBox>();
    b->argument = true;
    b->v.tag = tag;
    return s_->keep(std::move(b));
}

void Host::begin() {
    s_->made_by_mk.clear();
    // Only the count goes back to 0; the position and kind stay armed for the next call, as does
    // interrupt_at.
    s_->mk.restart();
    s_->alloc_scalar.restart();
    s_->mk_error.restart();
    s_->polls = 0;
    s_->releases = 0;
    s_->interrupt = false;
}

CallOutcome Host::finish(Anyval* result) {
    CallOutcome out;
    out.result = result;
    // A returned matrix is no leak, so it leaves the set before the count.
    if (result) s_->made_by_mk.erase(result);
    out.leaked = int(s_->made_by_mk.size());
    // What is left belongs to the host now and is freed with the rest.
    for (Anyval* v : s_->made_by_mk) {
        auto it = s_->values.find(v);
        if (it != s_->values.end()) it->second->argument = false;
    }
    s_->made_by_mk.clear();
    return out;
}

void Host::reset() {
    s_->values.clear();
    s_->made_by_mk.clear();
}

void Host::inject_mk(int k, Inject how) { s_->mk = Injection{k, how, 0}; }
void Host::inject_alloc_scalar(int k, Inject how) { s_->alloc_scalar = Injection{k, how, 0}; }
void Host::inject_mk_error(int k, Inject how) { s_->mk_error = Injection{k, how, 0}; }
void Host::interrupt_at_poll(int k) { s_->interrupt_at = k; }
void Host::request_interrupt() { s_->interrupt = true; }
int Host::polls() const { return s_->polls; }
int Host::releases() const { return s_->releases; }
uint32_t Host::seed() const { return s_->seed; }
void Host::set_seed(uint32_t s) { s_->seed = s; }

}  // namespace ufn
