// The kitty keyboard protocol's negotiation: one record and the four steps that change it (ask, take an answer, pop
// for the way out, push again after a continuation).
//
// The program asks for the flags in force with the device attributes behind: a terminal with the protocol answers
// the flags query first, one without it only the device attributes. After a flags answer the program pushes the flags
// it decodes; it pops them on every way out and pushes them again when it goes on. The phase is a lock-free atomic, so
// that signal handlers may read and change it; the two steps they take are async-signal-safe.
#pragma once

#include <atomic>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_sequences.h"

namespace terminal {

enum class KeyboardProtocolPhase : int {
    NotAsked,                  // the keyboard has not been read yet
    Asked,                     // the queries went out; no answer yet
    PushedAwaitingAttributes,  // the flags answer came and the flags are pushed; the device attributes still to come
    Pushed,                    // both answers came; the flags are pushed
    Popped,                    // pushed, then popped for a stop: pushed again when the program goes on
    Unused,                    // no protocol: the terminal lacks it, could not be asked, or its answers were dropped
};

struct KeyboardProtocol {
    std::atomic<KeyboardProtocolPhase> phase{KeyboardProtocolPhase::NotAsked};
};
static_assert(std::atomic<KeyboardProtocolPhase>::is_always_lock_free, "signal handlers change the phase");

// What the way out has to do for the protocol.
struct KeyboardProtocolExit {
    bool read_attributes_answer;  // the device attributes' answer is on its way: read it, so the shell never does
    bool pop_and_query;           // the flags are pushed: pop them, then read the answer of a flags query behind
};

// The first read of the keyboard: when the terminal's answers can come back (can_ask), the flags query and the device
// attributes query go to out; otherwise the protocol is never used. Only the first call does anything.
void keyboard_protocol_ask(KeyboardProtocol& protocol, bool can_ask, Bytes& out);

// An answer the decoder found. True when out got the flags push, to be written at once.
bool keyboard_protocol_on_answer(KeyboardProtocol& protocol, DecodedKind answer, Bytes& out);

// The way out (an exit, an ending signal, a stop). Async-signal-safe.
KeyboardProtocolExit keyboard_protocol_pop_for_exit(KeyboardProtocol& protocol);

// The program goes on after a stop: true when the flags must be pushed again. Async-signal-safe.
bool keyboard_protocol_push_again(KeyboardProtocol& protocol);

// Keys arrive as the protocol's events: the flags are pushed.
bool keyboard_protocol_active(const KeyboardProtocol& protocol);

// The device attributes' answer has not been read yet.
bool keyboard_protocol_answer_outstanding(const KeyboardProtocol& protocol);

}  // namespace terminal
