// The end of the process: the registered exit steps run, the last registered first (the console's own step, which
// puts back the input mode and the cursor's visibility, was registered first and runs last), then the process ends.
#include <cstdlib>

#include "platform/platform.h"
#include "platform/windows/kernel32.h"

namespace platform {

void exit_process(int status) { std::exit(status); }

}  // namespace platform
