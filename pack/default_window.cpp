#include "pack/default_window.h"

namespace pack {
namespace {

// Written only by setwindow, and only with 1..6; rectangular at load.
int g_default_window = 1;

}  // namespace

int default_window_type() { return g_default_window; }

double default_window_argument() { return double(g_default_window); }

void set_default_window_type(int type) { g_default_window = type; }

}  // namespace pack
