// Fuzz target: arbitrary terminal bytes through the keyboard decoder, in pieces that arrive at arbitrary times, with
// and without UTF-8, the kitty protocol and an answer to the program's queries awaited.
//
// Input: one mode byte (bit 0 UTF-8, bit 1 kitty, bit 2 the queries were sent at the start), then pieces, each a
// header byte (bits 0-3: gap before the piece, 0 to 11 in steps of 3 ms, then 100, 500, 1001 and 2100 ms; bits
// 4-6: length - 1; bit 7: the wait runs out, so the decoder is told the time before the piece arrives) and its
// bytes.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/terminal/key_decoder.h"

namespace {

using terminal::Decoded;
using terminal::DecodedKind;

constexpr uint32_t KNOWN_STATE_BITS = 0x1FF;  // Alt, Ctrl, Shift, the three locks, enhanced

struct Piece {
    std::vector<uint8_t> bytes;
    uint32_t gap_ms;
    bool expire_first;
};

struct Mode {
    bool utf8;
    bool kitty;
    bool answer_expected;
};

// Gaps beyond steps of 3 ms: past the tail of a stalled sequence, past the answers' wait.
constexpr uint32_t LONG_GAPS_MS[] = {100, 500, terminal::TAIL_WAIT_MS + 1, terminal::ANSWER_WAIT_MS + 100};

// Later than every wait of the decoder has run out.
constexpr uint64_t ALL_WAITS_MS = terminal::TAIL_WAIT_MS + terminal::ANSWER_WAIT_MS + 1;

// A decoder as the terminal layer sets it up for the mode, at now_ms.
terminal::KeyDecoder fresh_decoder(const Mode& mode, uint64_t now_ms) {
    terminal::KeyDecoder decoder;
    terminal::key_decoder_reset(decoder, mode.utf8);
    decoder.kitty = mode.kitty;
    if (mode.answer_expected) terminal::key_decoder_expect_answer(decoder, now_ms);
    return decoder;
}

// Every input is one the console could deliver: key events with a virtual key, scan code and state in range, one
// press at a time; terminal answers with a parameter that is not negative.
void check_well_formed(const std::vector<Decoded>& out) {
    for (const Decoded& decoded : out) {
        switch (decoded.kind) {
            case DecodedKind::Key: {
                const platform::KeyEventRecord& key = decoded.record.key;
                FUZZ_CHECK(decoded.record.type == platform::InputEventType::Key);
                FUZZ_CHECK(key.virtual_key_code <= 0xFE);
                FUZZ_CHECK(key.virtual_scan_code <= 0x7F);
                FUZZ_CHECK((key.control_key_state & ~KNOWN_STATE_BITS) == 0);
                FUZZ_CHECK(key.repeat_count == 1);
                break;
            }
            case DecodedKind::KittyFlags:
            case DecodedKind::DeviceAttributes: FUZZ_CHECK(decoded.value >= 0); break;
            default: FUZZ_CHECK(!"an input of no known kind");
        }
        if (decoded.kind != DecodedKind::Key) FUZZ_CHECK(decoded.record.type == platform::InputEventType::Other);
    }
}

// Feeds bytes and checks that anything left pending is resolved within the wait for the rest of a sequence, counted
// from the last byte, or within the longer wait while an answer is awaited.
void feed(terminal::KeyDecoder& decoder, const Mode& mode, const uint8_t* bytes, size_t count, uint64_t now_ms,
          std::vector<Decoded>& out) {
    terminal::key_decoder_feed(decoder, bytes, count, now_ms, out);
    uint64_t deadline_ms = 0;
    if (terminal::key_decoder_pending(decoder, deadline_ms)) {
        const uint64_t wait_ms = mode.answer_expected ? terminal::ANSWER_WAIT_MS : terminal::ESCAPE_WAIT_MS;
        FUZZ_CHECK(deadline_ms > now_ms && deadline_ms <= now_ms + wait_ms);
        FUZZ_CHECK(count == 0 || deadline_ms >= now_ms + terminal::ESCAPE_WAIT_MS);
    }
}

// The pieces as they arrive, then a carriage return at once: whatever was pending or being skipped, the Enter key
// comes out last and nothing stays pending.
void check_timed(const Mode& mode, const std::vector<Piece>& pieces) {
    uint64_t now_ms = 1000;
    terminal::KeyDecoder decoder = fresh_decoder(mode, now_ms);
    std::vector<Decoded> out;
    for (const Piece& piece : pieces) {
        now_ms += piece.gap_ms;
        if (piece.expire_first) terminal::key_decoder_expire(decoder, now_ms, out);
        feed(decoder, mode, piece.bytes.data(), piece.bytes.size(), now_ms, out);
    }
    const uint8_t enter = '\r';
    feed(decoder, mode, &enter, 1, now_ms, out);
    check_well_formed(out);
    FUZZ_CHECK(!out.empty());
    const Decoded& last = out.back();
    FUZZ_CHECK(last.kind == DecodedKind::Key && last.record.key.key_down);
    FUZZ_CHECK(last.record.key.virtual_key_code == platform::VK_RETURN && last.record.key.ascii_char == 13);
    uint64_t deadline_ms = 0;
    FUZZ_CHECK(!terminal::key_decoder_pending(decoder, deadline_ms));
}

// True when two decoded inputs say the same thing.
bool same_input(const Decoded& a, const Decoded& b) {
    const platform::KeyEventRecord& x = a.record.key;
    const platform::KeyEventRecord& y = b.record.key;
    if (a.kind != b.kind) return false;
    if (a.kind != DecodedKind::Key) return a.value == b.value;
    return x.key_down == y.key_down && x.repeat_count == y.repeat_count && x.virtual_key_code == y.virtual_key_code &&
           x.virtual_scan_code == y.virtual_scan_code && x.ascii_char == y.ascii_char &&
           x.control_key_state == y.control_key_state;
}

// All bytes at one instant, fed whole and fed piece by piece, give the same inputs; after the wait has run out
// nothing is pending. Bytes before the first ESC (and, with UTF-8, before the first byte 80-FF) are keys of their
// own, one each, with the byte as the character (DEL is Backspace, 8).
void check_split(const Mode& mode, const std::vector<Piece>& pieces) {
    std::vector<uint8_t> all;
    for (const Piece& piece : pieces) all.insert(all.end(), piece.bytes.begin(), piece.bytes.end());
    const uint64_t now_ms = 5000;

    terminal::KeyDecoder whole_decoder = fresh_decoder(mode, now_ms);
    std::vector<Decoded> whole;
    feed(whole_decoder, mode, all.data(), all.size(), now_ms, whole);
    terminal::key_decoder_expire(whole_decoder, now_ms + ALL_WAITS_MS, whole);

    terminal::KeyDecoder split_decoder = fresh_decoder(mode, now_ms);
    std::vector<Decoded> split;
    for (const Piece& piece : pieces) {
        feed(split_decoder, mode, piece.bytes.data(), piece.bytes.size(), now_ms, split);
    }
    terminal::key_decoder_expire(split_decoder, now_ms + ALL_WAITS_MS, split);

    check_well_formed(whole);
    FUZZ_CHECK(whole.size() == split.size());
    for (size_t i = 0; i < whole.size(); ++i) FUZZ_CHECK(same_input(whole[i], split[i]));
    uint64_t deadline_ms = 0;
    FUZZ_CHECK(!terminal::key_decoder_pending(whole_decoder, deadline_ms));
    FUZZ_CHECK(!terminal::key_decoder_pending(split_decoder, deadline_ms));

    size_t plain = 0;
    while (plain < all.size() && all[plain] != 0x1B && !(mode.utf8 && all[plain] >= 0x80)) ++plain;
    FUZZ_CHECK(whole.size() >= plain);
    for (size_t i = 0; i < plain; ++i) {
        const uint8_t expected = all[i] == 0x7F ? 8 : all[i];
        FUZZ_CHECK(whole[i].kind == DecodedKind::Key && whole[i].record.key.key_down);
        FUZZ_CHECK(whole[i].record.key.ascii_char == expected);
    }
}

}  // namespace

// One run: the mode and the pieces from the input, decoded with their gaps and at one instant.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    const uint8_t mode_byte = input.byte();
    const Mode mode{(mode_byte & 1) != 0, (mode_byte & 2) != 0, (mode_byte & 4) != 0};
    std::vector<Piece> pieces;
    while (input.left() > 0) {
        const uint8_t header = input.byte();
        const uint32_t gap = header & 0x0F;
        Piece piece{{}, gap < 12 ? gap * 3 : LONG_GAPS_MS[gap - 12], (header & 0x80) != 0};
        const size_t length = 1 + ((header >> 4) & 7);
        for (size_t i = 0; i < length && input.left() > 0; ++i) piece.bytes.push_back(input.byte());
        pieces.push_back(piece);
    }
    check_timed(mode, pieces);
    check_split(mode, pieces);
    return 0;
}
