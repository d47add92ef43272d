// What the page's side (web_library.js) provides to the browser console: writing to the emulator, waiting, the tone,
// the end of a run and the console's size. Also the keys the browser console looks at by name beyond the platform
// layer's own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace web {

constexpr uint16_t VK_CANCEL = 0x03;  // Ctrl+Break
constexpr uint16_t VK_PAUSE = 0x13;

extern "C" {
// Hands the bytes to the emulator as one write.
void web_library_write(const uint8_t* bytes, size_t count);
// Suspends the program until the page takes a key.
void web_library_wait();
// Suspends the program while a tone of the frequency sounds for the duration.
void web_library_beep(uint32_t frequency, uint32_t duration_ms);
// Tells the page the run has ended with the status; interrupted when Ctrl+C or Ctrl+Break ended it.
void web_library_ended(int status, int interrupted);
// The console's size that the page has fitted to its window: columns * 65536 + rows, or 0 for none.
int web_library_size();
}

}  // namespace web
