// The real KERNEL32 functions behind the seam.
#include "platform/windows/kernel32_calls.h"

namespace windows {

Kernel32Calls kernel32_calls_system() {
    Kernel32Calls calls{};
#define MH_KERNEL32_SYSTEM(name) calls.name = ::name;
    MH_KERNEL32_CALLS(MH_KERNEL32_SYSTEM)
#undef MH_KERNEL32_SYSTEM
    return calls;
}

Kernel32Calls k32 = kernel32_calls_system();

}  // namespace windows
