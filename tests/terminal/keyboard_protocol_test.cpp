// The keyboard-protocol negotiation on its own: what each step sends, and what the way out and a continuation do
// in every phase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/keyboard_protocol.h"

namespace {

using terminal::DecodedKind;
using terminal::KeyboardProtocol;

const std::string QUERIES = "\x1b[?u\x1b[c";
const std::string PUSH = "\x1b[>27u";

// One step of a negotiation: a letter each. a ask, f flags answer, d device-attributes answer, x the way out,
// p push again.
struct Outcome {
    std::string sent;          // bytes the main-thread steps sent
    std::string exits;         // per way out: "-" nothing, "c" read the attributes' answer, "u" pop, "cu" both
    std::string pushes_again;  // per push again: "y" or "n"
    bool active;
};

Outcome run(const std::string& steps, bool can_ask = true) {
    KeyboardProtocol protocol;
    Outcome outcome;
    for (char step : steps) {
        if (step == 'a') terminal::keyboard_protocol_ask(protocol, can_ask, outcome.sent);
        if (step == 'f') terminal::keyboard_protocol_on_answer(protocol, DecodedKind::KittyFlags, outcome.sent);
        if (step == 'd') terminal::keyboard_protocol_on_answer(protocol, DecodedKind::DeviceAttributes, outcome.sent);
        if (step == 'x') {
            terminal::KeyboardProtocolExit exit = terminal::keyboard_protocol_pop_for_exit(protocol);
            std::string what = std::string(exit.read_attributes_answer ? "c" : "") + (exit.pop_and_query ? "u" : "");
            outcome.exits += (what.empty() ? "-" : what) + " ";
        }
        if (step == 'p') outcome.pushes_again += terminal::keyboard_protocol_push_again(protocol) ? "y" : "n";
    }
    outcome.active = terminal::keyboard_protocol_active(protocol);
    return outcome;
}

TEST(KeyboardProtocol, EachPhaseSendsAndLeavesWhatItMust) {
    struct Case {
        const char* what;
        std::string steps;
        std::string sent;
        std::string exits;
        std::string pushes_again;
        bool active;
    };
    const std::vector<Case> cases = {
        {"asked once only", "aa", QUERIES, "", "", false},
        {"a terminal with the protocol", "afd", QUERIES + PUSH, "", "", true},
        {"flags answered, attributes still on their way", "af", QUERIES + PUSH, "", "", true},
        {"a terminal without it", "ad", QUERIES, "", "", false},
        {"a flags answer after the attributes is not taken", "adf", QUERIES, "", "", false},
        {"answers again are not taken again", "afdfd", QUERIES + PUSH, "", "", true},
        {"the way out before any answer reads the attributes' answer", "ax", QUERIES, "c ", "", false},
        {"... and the protocol is never used afterwards", "axfdp", QUERIES, "c ", "n", false},
        {"the way out between the answers reads the rest and pops", "afx", QUERIES + PUSH, "cu ", "", false},
        {"a stop and a continuation pop and push again", "afdxpxp", QUERIES + PUSH, "u u ", "yy", true},
        {"a continuation without a stop pushes nothing", "afdp", QUERIES + PUSH, "", "n", true},
        {"a second way out pops nothing more", "afdxx", QUERIES + PUSH, "u - ", "", false},
        {"never asked: nothing to do on the way out", "x", "", "- ", "", false},
    };
    for (const Case& c : cases) {
        Outcome outcome = run(c.steps);
        EXPECT_EQ(outcome.sent, c.sent) << c.what;
        EXPECT_EQ(outcome.exits, c.exits) << c.what;
        EXPECT_EQ(outcome.pushes_again, c.pushes_again) << c.what;
        EXPECT_EQ(outcome.active, c.active) << c.what;
    }
}

TEST(KeyboardProtocol, ATerminalThatCannotBeAskedIsNeverAsked) {
    Outcome outcome = run("aafdxp", false);
    EXPECT_EQ(outcome.sent, "");
    EXPECT_EQ(outcome.exits, "- ");
    EXPECT_EQ(outcome.pushes_again, "n");
    EXPECT_FALSE(outcome.active);
}

}  // namespace
