// The hunt game: its record, the main menu, the supply cave, the hunt and the play-again question, run as states
// joined by jumps. Each state function draws its screen, reads its answer and names the state that follows.
#include "game/game.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "console/line_input.h"
#include "console/text_values.h"
#include "console/screen.h"
#include "runtime/lifecycle.h"
#include "runtime/random.h"

// Numbers of the game are single precision; answers beyond its range become infinities, as IEEE conversion gives.
static_assert(std::numeric_limits<float>::is_iec559, "the game's numbers are IEEE single precision");

namespace {

// The supplies, read once at start in pairs: a name, then its price. Prices stay text.
// clang-format off
constexpr std::array<const char*, 12> SupplyListTable = {
    "SPEAR", "4",
    "DIGGING STICK", "2",
    "FIRE-MAKING STONES", "3",
    "KNIFE", "3",
    "MAMMOTH HIDE", "3",
    "EXTRA FOOD", "2",
};
// clang-format on

constexpr int ITEM_ROWS = 7;        // rows 0 to 6; row 0 is never used
constexpr int HOLDING_COLUMNS = 3;  // columns 0 to 2; column 0 is never used
constexpr int HOLDING_NAME = 1;     // the item's name once bought, "0" before
constexpr int HOLDING_OWNED = 2;    // "1" once bought, "0" before
constexpr int FIRST_ITEM = 1;
constexpr int LAST_ITEM = 6;

// Item numbers the hunt consults.
constexpr int ITEM_SPEAR = 1;
constexpr int ITEM_FIRE_MAKING_STONES = 3;
constexpr int ITEM_KNIFE = 4;
constexpr int ITEM_MAMMOTH_HIDE = 5;
constexpr int ITEM_EXTRA_FOOD = 6;

// The tables of the game record: the supplies' names and prices by item number, and what the player holds (row by
// row, three cells per row).
using ItemName = std::array<Text, ITEM_ROWS>;
using ItemPrice = std::array<Text, ITEM_ROWS>;
using Holdings = std::array<Text, std::size_t{ITEM_ROWS} * HOLDING_COLUMNS>;

// Everything the game keeps, for the whole run.
struct GameRecord {
    ItemName item_name;
    ItemPrice item_price;
    Holdings holdings;
    float shells = 0;     // seashells left to trade
    float purchases = 0;  // purchases made this game, repeats included
    Text answer;          // the last menu, cave or play-again answer
    float choice = 0;     // the answer as a number
    Text pause_answer;    // what was typed at a pause; never looked at
};

GameRecord game;

// The screens of the game; each state function returns the one that follows.
enum class GameState { NewGame, MainMenu, SupplyCave, MammothHunt, PlayAgain };

// The cell of the holdings at (row, column).
Text& holding(int row, int column) { return game.holdings[row * HOLDING_COLUMNS + column]; }

// Whether the player holds the item: its owned flag equals "1".
bool holds(int item) { return compare_text(holding(item, HOLDING_OWNED), "1") == 0; }

// Reads the answer to a "? " prompt into the record, as text and as a single-precision number.
void read_answer() {
    input_prompt("");
    read_field(game.answer);
    game.choice = static_cast<float>(parse_number(game.answer));
}

// Lists what the player holds, in item-number order, or "NOTHING" before the first purchase; blank rows around it.
void show_holdings() {
    print_line_end();
    print_text("YOU HAVE:", true);
    for (int row = FIRST_ITEM; row <= LAST_ITEM; ++row) {
        if (compare_text(holding(row, HOLDING_OWNED), "0") != 0) print_text(holding(row, HOLDING_NAME), true);
    }
    if (game.purchases < 1) print_text("NOTHING", true);
    print_line_end();
}

// A pause: one prompt, one field, and whatever was typed is dropped.
void wait_for_enter() {
    input_prompt("");
    read_field(game.pause_answer);
}

// A chance draw of `ways` outcomes, 1 to ways, taken on the generator's unrounded value.
float chance_draw(int ways) { return static_cast<float>(std::floor(next_random(1.0f) * ways) + 1.0); }

// Copies the supply list into the item tables, strictly in list order, a name and then its price per row.
void load_supply_list() {
    size_t next = 0;
    for (int row = FIRST_ITEM; row <= LAST_ITEM; ++row) {
        game.item_name[row] = SupplyListTable[next++];
        game.item_price[row] = SupplyListTable[next++];
    }
}

// Twelve seashells, no purchases, nothing held. The flags are set with assign(1, ...): assigning a one-character
// literal to a string inlined here makes g++ 12 warn falsely of overlapping copies (-Wrestrict, its bug 105329).
GameState new_game() {
    game.shells = 12;
    game.purchases = 0;
    for (int row = FIRST_ITEM; row <= LAST_ITEM; ++row) {
        for (int column = HOLDING_NAME; column <= HOLDING_OWNED; ++column) holding(row, column).assign(1, '0');
    }
    return GameState::MainMenu;
}

// The holdings and the four choices; the answer rounds to a 64-bit whole number whose low 32 bits pick the screen.
GameState main_menu() {
    clear_screen();
    show_holdings();
    print_text("PICK ONE:", true);
    print_text("1) GO TO SUPPLY CAVE", true);
    print_text("2) GO ON MAMMOTH HUNT", true);
    print_text("3) START OVER", true);
    read_answer();
    const auto k = static_cast<uint32_t>(round_to_int64(game.choice));
    switch (k) {
        case 1: return GameState::SupplyCave;
        case 2: return GameState::MammothHunt;
        case 3: return GameState::NewGame;
        default: return GameState::MainMenu;
    }
}

// The cave screen: seashells, holdings, the six supplies with their prices and the way out.
void draw_supply_cave() {
    clear_screen();
    print_text("WELCOME TO THE HUNT SUPPLY CAVE.", true);
    print_text("YOU HAVE ", false);
    print_number(game.shells, false);
    print_text(" SEASHELLS TO TRADE", true);
    print_line_end();
    show_holdings();
    for (int row = FIRST_ITEM; row <= LAST_ITEM; ++row) {
        print_number(static_cast<float>(row), false);
        print_text(") ", false);
        print_text(game.item_name[row], false);
        print_text(" ", false);
        print_text(game.item_price[row], false);
        print_text(" SHELLS", true);
    }
    print_text(" 7) LEAVE SUPPLY CAVE", true);
    print_line_end();
    print_text("CHOOSE ITEM", true);
}

// Sells one item per answer: out-of-range answers show the cave again, 7 leaves, an item is bought when the
// seashells cover its price and refused with a pause otherwise.
GameState supply_cave() {
    draw_supply_cave();
    read_answer();
    if (game.choice > 7) return GameState::SupplyCave;
    if (game.choice < 1) return GameState::SupplyCave;
    if (game.choice == 7) return GameState::MainMenu;
    const int32_t row = round_to_int32(game.choice);
    // A choice between 6.5 and 7 rounds to 7, which names no item: the cave shows itself again.
    if (row > LAST_ITEM) return GameState::SupplyCave;
    const auto price = static_cast<float>(parse_number(game.item_price[row]));
    if (price > game.shells) {
        print_text("NOT ENOUGH SHELLS", true);
        wait_for_enter();
        return GameState::SupplyCave;
    }
    game.purchases = game.purchases + 1;
    holding(row, HOLDING_NAME) = game.item_name[row];
    game.shells = game.shells - price;
    holding(row, HOLDING_OWNED).assign(1, '1');
    return GameState::SupplyCave;
}

// Ends a hunt with a message, a pause and the main menu; nothing the player holds changes.
GameState send_home(const Text& message) {
    print_text(message, true);
    wait_for_enter();
    return GameState::MainMenu;
}

// One hunt: a fixed chain of chance draws and item checks that sends the player home or declares a win.
GameState mammoth_hunt() {
    clear_screen();
    if (chance_draw(2) != 2) {
        print_text("YOU HAVE SEARCHED ALL DAY.", true);
        if (!holds(ITEM_EXTRA_FOOD)) return send_home("YOU HAVE NO FOOD. RETURN HOME");
        print_text("YOU EAT YOUR EXTRA FOOD.", true);
    }
    print_line_end();
    print_text("YOU FIND A MAMMOTH HERD.", true);
    if (holds(ITEM_MAMMOTH_HIDE)) {
        print_text("YOU HIDE UNDER YOUR MAMMOTH SKIN.", true);
    } else if (chance_draw(2) != 1) {
        return send_home("YOU CAN'T GET CLOSE. RETURN HOME");
    }
    if (!holds(ITEM_SPEAR)) return send_home("YOU HAVE NO SPEAR. RETURN HOME");
    print_text("YOU KILL A MAMMOTH!", true);
    if (!holds(ITEM_KNIFE)) return send_home("YOU HAVE NO KNIFE. RETURN HOME");
    print_text("YOU CUT IT UP AND HEAD HOME", true);
    // The snow is skipped only when the three-way draw is below 1, which no draw is: the snow always comes. The
    // draw is made all the same, so later hunts meet the same random values.
    const float snow_draw = chance_draw(3);
    const bool skip_snow = snow_draw < 1;
    if (!skip_snow) {
        print_text("BUT IT STARTS TO SNOW", true);
        if (!holds(ITEM_FIRE_MAKING_STONES)) return send_home("YOU DROP YOUR CATCH AND RUN HOME");
        print_text("YOU MAKE A FIRE AND STAY WARM.", true);
    }
    print_text("YOU ARE A MASTER HUNTER!!", true);
    return GameState::PlayAgain;
}

// After a win: Y (in either case) starts a new game, any other answer ends the program with status 0.
GameState ask_play_again() {
    print_text("PLAY AGAIN? Y/N", true);
    input_prompt("");
    read_field(game.answer);
    if (compare_text(upper_case(game.answer), "Y") == 0) return GameState::NewGame;
    end_program(0);
}

// Runs one state and names the next.
GameState run_state(GameState state) {
    switch (state) {
        case GameState::NewGame: return new_game();
        case GameState::MainMenu: return main_menu();
        case GameState::SupplyCave: return supply_cave();
        case GameState::MammothHunt: return mammoth_hunt();
        case GameState::PlayAgain: return ask_play_again();
    }
    return GameState::MainMenu;
}

}  // namespace

// Loads the supply list, then runs the states from a new game on; only the play-again question ends the run.
void start_program() {
    load_supply_list();
    GameState state = GameState::NewGame;
    for (;;) state = run_state(state);
}
