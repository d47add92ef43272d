// Turns the bytes a terminal sends for keys into console key events, and picks out the terminal's replies.
//
// Pure: bytes and the time they arrived come in, decoded inputs come out; nothing here reads or writes a terminal.
// Sequences are matched against tables (one row per sequence, grouped by terminal family); every match is complete,
// a prefix (wait for more) or no match, and a sequence that is complete by its grammar but unknown is dropped whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace terminal {

// How long a lone Escape (or an unfinished sequence) waits for the rest before it counts as typed as is.
constexpr uint32_t ESCAPE_WAIT_MS = 30;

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

struct KeyDecoder {
    uint8_t pending[256];      // bytes of an unfinished sequence or character
    size_t pending_length;
    uint64_t pending_since_ms;  // when the first pending byte arrived
    bool utf8;                  // the terminal sends UTF-8 (bytes 0x80 and up form characters)
    bool kitty;                 // the kitty keyboard protocol is on: CSI u events are expected
    bool skipping_overlong;     // a sequence outgrew the pending buffer: its remaining bytes are being skipped
};

void key_decoder_reset(KeyDecoder& decoder, bool utf8);

// Decodes bytes that arrived at now_ms; complete inputs are appended to out in order.
void key_decoder_feed(KeyDecoder& decoder, const uint8_t* bytes, size_t count, uint64_t now_ms,
                      std::vector<Decoded>& out);

// Resolves a pending partial input whose wait has run out by now_ms (a lone Escape becomes the Escape key).
void key_decoder_expire(KeyDecoder& decoder, uint64_t now_ms, std::vector<Decoded>& out);

// True when bytes are pending; deadline_ms receives the time at which key_decoder_expire will resolve them.
bool key_decoder_pending(const KeyDecoder& decoder, uint64_t& deadline_ms);

}  // namespace terminal
