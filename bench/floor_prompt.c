/* The floor for start-up: prints one line and a prompt, then waits for one line of input and ends. */
#include <stdio.h>

int main(void) {
    char line[256];
    fputs("PICK ONE:\r\n? ", stdout);
    fflush(stdout);
    if (fgets(line, sizeof line, stdin) == NULL) return 0;
    return 0;
}
