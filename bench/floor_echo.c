/* The floor for echo latency: a raw-mode terminal program that writes "? " and then echoes every byte it reads at
   once, one read and one write per key, until it reads a carriage return (or the input ends). */
#include <termios.h>
#include <unistd.h>

/* Raw input without echo, signals kept; output processing left as found. */
static void enter_raw_mode(struct termios* saved) {
    struct termios raw;
    tcgetattr(0, saved);
    raw = *saved;
    raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
}

int main(void) {
    struct termios saved;
    unsigned char byte;
    enter_raw_mode(&saved);
    if (write(1, "? ", 2) != 2) return 1;
    for (;;) {
        ssize_t got = read(0, &byte, 1);
        if (got <= 0 || byte == '\r') break;
        if (write(1, &byte, 1) != 1) break;
    }
    tcsetattr(0, TCSANOW, &saved);
    return 0;
}
