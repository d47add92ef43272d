/* The floor for idling at a prompt that polls: waits for input in 25 ms steps (one timed poll, then one poll that
   does not wait, as a keyboard check after each step), doing nothing else, until a byte arrives. */
#include <poll.h>

int main(void) {
    struct pollfd input = {0, POLLIN, 0};
    for (;;) {
        if (poll(&input, 1, 25) > 0) return 0;
        if (poll(&input, 1, 0) > 0) return 0;
    }
}
