// Calls hanning(4) through the pack's function table with the host runtime
// and prints the window: what a host program does with an installed pack.
#include <cstdio>
#include <cstring>

#include "host/registry.h"
#include "platform/ufn/ufn_host.h"

int main() {
    using Entry1 = Anyval* (*)(UfnCallContext*, const Anyval*);
    for (int i = 0; i < numFuncs; ++i) {
        if (std::strcmp(theUfn[i].name->text, "hanning") != 0) continue;
        ufn::Host host;
        host.begin();
        Anyval* r = reinterpret_cast<Entry1>(theUfn[i].entry)(host.context(), host.scalar(4));
        const ufn::CallOutcome out = host.finish(r);
        const aMatrix* m = as_matrix(out.result);
        if (!m || out.leaked) return 1;
        for (int k = 0; k < m->rows; ++k) std::printf("%.17g\n", m->re[k]);
        return 0;
    }
    return 1;
}
