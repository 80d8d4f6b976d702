// The one piece of state that changes between calls: the default window
// type. The frame reads it for a missing window argument; setwindow is the
// only writer.
#pragma once

namespace pack {

// The current default window type, 1..6 (1, rectangular, at load).
int default_window_type();
// The same as a double, for entry functions whose missing window argument
// is the default at the time of the call.
double default_window_argument();
// Only setwindow changes it, and only to 1..6.
void set_default_window_type(int t);

}  // namespace pack
