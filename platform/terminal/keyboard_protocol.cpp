// The kitty keyboard protocol's negotiation: the phase moves on by compare-and-swap on the main thread, so that a
// signal handler's step in between is never overwritten, and by plain stores in the handlers.
#include "platform/terminal/keyboard_protocol.h"

namespace terminal {

using Phase = KeyboardProtocolPhase;

void keyboard_protocol_ask(KeyboardProtocol& protocol, bool can_ask, Bytes& out) {
    Phase expected = Phase::NotAsked;
    if (!protocol.phase.compare_exchange_strong(expected, can_ask ? Phase::Asked : Phase::Unused)) return;
    if (!can_ask) return;
    emit_keyboard_flags_query(out);
    emit_device_attributes_query(out);
}

bool keyboard_protocol_on_answer(KeyboardProtocol& protocol, DecodedKind answer, Bytes& out) {
    Phase now = protocol.phase.load();
    for (;;) {
        Phase next = now;
        if (answer == DecodedKind::KittyFlags && now == Phase::Asked) next = Phase::PushedAwaitingAttributes;
        if (answer == DecodedKind::DeviceAttributes && now == Phase::Asked) next = Phase::Unused;
        if (answer == DecodedKind::DeviceAttributes && now == Phase::PushedAwaitingAttributes) next = Phase::Pushed;
        if (next == now) return false;  // an answer nobody waits for (a repeat, or after the way out took over)
        if (protocol.phase.compare_exchange_weak(now, next)) {
            if (next != Phase::PushedAwaitingAttributes) return false;
            emit_keyboard_flags_push(out);
            return true;
        }
    }
}

KeyboardProtocolExit keyboard_protocol_pop_for_exit(KeyboardProtocol& protocol) {
    Phase now = protocol.phase.load();
    KeyboardProtocolExit exit{now == Phase::Asked || now == Phase::PushedAwaitingAttributes,
                              now == Phase::PushedAwaitingAttributes || now == Phase::Pushed};
    // Answers read on the way out are dropped: whether the terminal has the protocol stays unknown then.
    if (now == Phase::Asked) protocol.phase.store(Phase::Unused);
    if (exit.pop_and_query) protocol.phase.store(Phase::Popped);
    return exit;
}

bool keyboard_protocol_push_again(KeyboardProtocol& protocol) {
    if (protocol.phase.load() != Phase::Popped) return false;
    protocol.phase.store(Phase::Pushed);
    return true;
}

bool keyboard_protocol_active(const KeyboardProtocol& protocol) {
    Phase now = protocol.phase.load();
    return now == Phase::PushedAwaitingAttributes || now == Phase::Pushed;
}

bool keyboard_protocol_answer_outstanding(const KeyboardProtocol& protocol) {
    Phase now = protocol.phase.load();
    return now == Phase::Asked || now == Phase::PushedAwaitingAttributes;
}

}  // namespace terminal
