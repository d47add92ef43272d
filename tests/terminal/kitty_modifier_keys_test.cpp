// The modifier keys' own events under the kitty protocol: each record has its key's bit set on the press and clear
// on the release (unless the other key of the pair is held), whether the terminal reports the bit as before the
// event (kitty 0.26, measured under X) or as after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terminal/key_decoder_checks.h"

namespace {

using namespace decoder_checks;

const Key SHIFT_KEY{VK_SHIFT, 0x2A, 0, 0};
const Key RIGHT_SHIFT_KEY{VK_SHIFT, 0x36, 0, 0};
const Key CONTROL_KEY{VK_CONTROL, 0x1D, 0, 0};
const Key RIGHT_ALT_KEY{VK_MENU, 0x38, 0, ENH};

// Keypad digit n with Alt held, as kitty sends it (no text field), pressed or released.
Key alt_keypad(int n, bool down) {
    Key key = with(keypad_digit(n), ALT | NUM, down);
    key.ascii_char = 0;
    return key;
}

TEST(KittyModifierKeys, EachRecordHasItsOwnBitSetOnThePressAndClearOnTheRelease) {
    const std::vector<Case> cases = {
        // Measured in kitty 0.26.5: Alt held, keypad 6, keypad 5, Alt let go (Num Lock on).
        {"alt with keypad 6 5, bits as before the event",
         "\x1b[57443;129u\x1b[57405;131u\x1b[57405;131:3u\x1b[57404;131u\x1b[57404;131:3u\x1b[57443;131:3u",
         {with(ALT_KEY, ALT | NUM), alt_keypad(6, true), alt_keypad(6, false), alt_keypad(5, true),
          alt_keypad(5, false), with(ALT_KEY, NUM, false)}},
        {"alt with keypad 6 5, bits as after the event",
         "\x1b[57443;131u\x1b[57405;131u\x1b[57405;131:3u\x1b[57404;131u\x1b[57404;131:3u\x1b[57443;129:3u",
         {with(ALT_KEY, ALT | NUM), alt_keypad(6, true), alt_keypad(6, false), alt_keypad(5, true),
          alt_keypad(5, false), with(ALT_KEY, NUM, false)}},
        // Measured in kitty 0.26.5.
        {"shift", "\x1b[57441;129u\x1b[57441;130:3u", {with(SHIFT_KEY, SHIFT | NUM), with(SHIFT_KEY, NUM, false)}},
        {"ctrl", "\x1b[57442;129u\x1b[57442;133:3u", {with(CONTROL_KEY, CTRL | NUM), with(CONTROL_KEY, NUM, false)}},
        {"both alts, the left let go first",
         "\x1b[57443u\x1b[57449;3u\x1b[57443;3:3u\x1b[57449;3:3u",
         {with(ALT_KEY, ALT), with(RIGHT_ALT_KEY, ALT), with(ALT_KEY, ALT, false), with(RIGHT_ALT_KEY, 0, false)}},
        {"both shifts, the right let go first",
         "\x1b[57441u\x1b[57447;2u\x1b[57447;2:3u\x1b[57441;2:3u",
         {with(SHIFT_KEY, SHIFT), with(RIGHT_SHIFT_KEY, SHIFT), with(RIGHT_SHIFT_KEY, SHIFT, false),
          with(SHIFT_KEY, 0, false)}},
        {"another pair's key keeps its own bit",
         "\x1b[57443u\x1b[57441;3u\x1b[57441;4:3u\x1b[57443;3:3u",
         {with(ALT_KEY, ALT), with(SHIFT_KEY, ALT | SHIFT), with(SHIFT_KEY, ALT, false), with(ALT_KEY, 0, false)}},
        // Left Alt's release never came (the window lost the focus): a key without the Alt bit shows it up, so
        // the right Alt's release is not taken for one with the left still held.
        {"a release never seen",
         "\x1b[57443u\x1b[97u\x1b[57449u\x1b[57449;3:3u",
         {with(ALT_KEY, ALT), LETTER_A, with(RIGHT_ALT_KEY, ALT), with(RIGHT_ALT_KEY, 0, false)}},
    };
    check_cases(cases, {.kitty = true});
}

}  // namespace
