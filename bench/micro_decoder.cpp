// Micro benchmarks of the keyboard decoder: terminal bytes in, key events out, for legacy key sequences, UTF-8 text
// and kitty keyboard protocol events, and a mix of all three fed whole and one byte at a time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

// Arrows, Home and End in both forms, Delete, PgUp, F1 and F5, a modified arrow, plain letters, Enter, Backspace.
const std::string legacy_keys =
    "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[3~\x1b[5~\x1bOP\x1b[15~\x1b[1;5D"
    "abc\r\x7f";

// Latin letters with accents, box drawing and a shade, a Greek letter: two- and three-byte characters.
const std::string utf8_text = "\xc3\xa9\xc3\xbc\xc3\xa7\xe2\x94\x80\xe2\x94\x82\xe2\x96\x91\xce\xb1\xc3\x9f";

// Presses with text, releases, a modifier key, keypad digits with Alt, Enter and Backspace as events.
const std::string kitty_events =
    "\x1b[97;;97u\x1b[97;1:3u\x1b[98;2;66u\x1b[57443;3u\x1b[57405;131u\x1b[57405;131:3u\x1b[57443;129:3u"
    "\x1b[13u\x1b[13;1:3u\x1b[127u\x1b[1;1:3A\x1b[3;1:3~";

size_t decode(terminal::KeyDecoder& decoder, const std::string& bytes, bool byte_at_a_time,
              std::vector<terminal::Decoded>& out) {
    out.clear();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (byte_at_a_time) {
        for (size_t i = 0; i < bytes.size(); ++i) terminal::key_decoder_feed(decoder, data + i, 1, 0, out);
    } else {
        terminal::key_decoder_feed(decoder, data, bytes.size(), 0, out);
    }
    return out.size();
}

void run(benchmark::State& state, const std::string& bytes, bool kitty, bool byte_at_a_time) {
    terminal::KeyDecoder decoder;
    terminal::key_decoder_reset(decoder, true);
    decoder.kitty = kitty;
    std::vector<terminal::Decoded> out;
    out.reserve(256);
    size_t events = 0;
    for (auto _ : state) {
        events += decode(decoder, bytes, byte_at_a_time, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(static_cast<int64_t>(events));
}

void decode_legacy(benchmark::State& state) { run(state, legacy_keys, false, false); }
BENCHMARK(decode_legacy);

void decode_utf8(benchmark::State& state) { run(state, utf8_text, false, false); }
BENCHMARK(decode_utf8);

void decode_kitty(benchmark::State& state) { run(state, kitty_events, true, false); }
BENCHMARK(decode_kitty);

void decode_mix_whole(benchmark::State& state) { run(state, legacy_keys + utf8_text + kitty_events, true, false); }
BENCHMARK(decode_mix_whole);

void decode_mix_byte_at_a_time(benchmark::State& state) {
    run(state, legacy_keys + utf8_text + kitty_events, true, true);
}
BENCHMARK(decode_mix_byte_at_a_time);

}  // namespace
