// Ctrl-C: during a pack call it asks the call to stop (the long functions
// poll for it); at any other time, or when pressed again during the same
// call, it ends the program as usual.
#pragma once

#include "platform/ufn/ufn_host.h"

namespace cli {

void install_interrupt_handler(ufn::Host& host);

// Marks the span of one pack call.
class CallScope {
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
};

}  // namespace cli
