// The SIGINT handler. It only stores flags, calls the host's
// request_interrupt (which stores one atomic flag) or restores the default
// action and raises the signal again: all async-signal-safe.
#include "platform/cli/interrupt.h"

#include <signal.h>

#include <csignal>

namespace cli {
namespace {

ufn::Host* g_host = nullptr;
volatile std::sig_atomic_t g_in_call = 0;
volatile std::sig_atomic_t g_requested = 0;

void on_interrupt(int sig) {
    if (g_in_call && !g_requested && g_host) {
        g_requested = 1;
        g_host->request_interrupt();
        return;
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void install_interrupt_handler(ufn::Host& host) {
    g_host = &host;
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
}

CallScope::CallScope() {
    g_requested = 0;
    g_in_call = 1;
}

CallScope::~CallScope() { g_in_call = 0; }

}  // namespace cli
