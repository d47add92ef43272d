// The end of the process: the registered exit steps run (the terminal layer's own, registered at its first use,
// writes the pending output and puts the terminal back as found), then the process ends with the status.
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

void exit_process(int status) { std::exit(status); }

}  // namespace platform
