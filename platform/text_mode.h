// Reading a raw byte source in text mode: a carriage return followed by a line feed arrives as the line feed alone,
// and a byte 26 ends the input for good.
#pragma once

namespace platform {

struct TextModeReader {
    int held = -2;       // a raw byte read ahead after a carriage return (-1: the end came), -2 for none
    bool ended = false;  // the end of the input has been delivered
};

// The next byte in text mode, or -1 at the end. next_raw() gives the next raw byte, or -1 at the end of the source.
template <typename NextRaw>
int text_mode_next(TextModeReader& reader, NextRaw&& next_raw) {
    if (reader.ended) return -1;
    int byte;
    if (reader.held != -2) {
        byte = reader.held;
        reader.held = -2;
    } else {
        byte = next_raw();
    }
    if (byte < 0 || byte == 26) {
        reader.ended = true;
        return -1;
    }
    if (byte == 13) {
        int next = next_raw();
        if (next == 10) return 10;
        reader.held = next;
    }
    return byte;
}

}  // namespace platform
