// Turns the bytes a terminal sends for keys into console key events, and picks out the terminal's replies.
//
// Pure: bytes and the time they arrived come in, decoded inputs come out; nothing here reads or writes a terminal.
// Sequences are matched against tables (one row per sequence, grouped by terminal family); every match is complete,
// a prefix (wait for more) or no match, and a sequence that is complete by its grammar but unknown is dropped whole.
// Control strings and mouse reports, which a terminal may send unasked, are dropped whole too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace terminal {

// How long after the last byte received a lone Escape (or an unfinished sequence) waits for more before it counts
// as typed as is: bytes that keep coming keep a sequence together, however slow the link.
constexpr uint32_t ESCAPE_WAIT_MS = 30;

// How long after its queries the program reads the terminal's answers whole, whatever the gaps between their bytes.
constexpr uint32_t ANSWER_WAIT_MS = 2000;

// How long after the last byte the tail of a sequence whose wait ran out is still known for one and dropped.
constexpr uint32_t TAIL_WAIT_MS = 1000;

enum class DecodedKind : uint8_t {
    Key,               // record holds a key event (press or release)
    KittyFlags,        // the terminal answered the keyboard-protocol query: value holds the flags in force
    DeviceAttributes,  // the terminal answered the device-attributes query
};

struct Decoded {
    DecodedKind kind;
    platform::InputRecord record;
    int value;  // the first parameter of an answer
};

// What the bytes being skipped belong to: they are dropped, not decoded, until the thing ends.
enum class Skipping : uint8_t {
    Nothing,
    SequenceTail,  // a control sequence: parameter and intermediate bytes, up to and with its final byte
    MouseBytes,    // the three bytes of a mouse report (skip_count of them left), none a control byte
    String,        // a control string, up to ST (ESC \), or BEL for an operating-system command
    StringEscape,  // a control string whose last byte was ESC: a backslash ends it, anything else breaks it
};

struct KeyDecoder {
    uint8_t pending[256];  // bytes of an unfinished sequence or character
    size_t pending_length;
    uint64_t last_byte_ms;       // when the latest byte arrived
    uint64_t answer_until_ms;    // the program's queries are answered by then (0: no answer expected)
    bool utf8;                   // the terminal sends UTF-8 (bytes 0x80 and up form characters)
    bool kitty;                  // the kitty keyboard protocol is on: CSI u events are expected
    Skipping skipping;           // bytes are being skipped, and what for
    uint8_t skip_count;          // mouse-report bytes still to skip
    bool string_ends_at_bell;    // the string being skipped is an operating-system command (BEL ends it too)
    uint8_t modifier_keys_held;  // kitty: which modifier keys (left and right Shift, Ctrl, Alt) are down
};

// The code-page byte a typed character stands for, or -1 for none. A character that the code page shows as the glyph
// of a control byte gives none, so that a typed character never acts as Escape, Backspace, Tab or Enter. Every
// console that receives typed characters as Unicode uses this rule.
int key_decoder_typed_byte(uint32_t code_point);

void key_decoder_reset(KeyDecoder& decoder, bool utf8);

// Decodes bytes that arrived at now_ms; complete inputs are appended to out in order.
void key_decoder_feed(KeyDecoder& decoder, const uint8_t* bytes, size_t count, uint64_t now_ms,
                      std::vector<Decoded>& out);

// Resolves a pending partial input whose wait has run out by now_ms (a lone Escape becomes the Escape key).
void key_decoder_expire(KeyDecoder& decoder, uint64_t now_ms, std::vector<Decoded>& out);

// True when bytes are pending; deadline_ms receives the time at which key_decoder_expire will resolve them. Bytes
// being skipped are not pending: nothing comes of them, whenever the rest arrives.
bool key_decoder_pending(const KeyDecoder& decoder, uint64_t& deadline_ms);

// The program sent its queries at now_ms: until the device-attributes answer (which the terminal sends last) is
// read, or ANSWER_WAIT_MS has passed, bytes that may begin an answer wait for the rest however long its gaps.
void key_decoder_expect_answer(KeyDecoder& decoder, uint64_t now_ms);

}  // namespace terminal
