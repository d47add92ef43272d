// The difference writer: compares the screen model with what the terminal shows and writes the cheapest bytes.
#include "platform/terminal/terminal_view.h"

#include <algorithm>
#include <climits>

namespace terminal {
namespace {

// What placing the cursor after a write into the last column costs more than a relative move.
constexpr int PENDING_WRAP_PENALTY = 4;

// From this many changed rows on (and from half the screen), clearing the screen and drawing it anew is tried
// against the difference.
constexpr size_t CLEAR_TRIAL_ROWS = 3;

// What a cell of the byte shows, as the view records it: byte 0 shows as a blank.
uint16_t shown_key(uint8_t ch) { return ch == 0 ? uint16_t{' '} : uint16_t{ch}; }

// The view's record of one cell.
uint16_t& shown_cell(TerminalView& view, int x, int y) {
    return view.cells[static_cast<size_t>(y) * static_cast<size_t>(view.width) + static_cast<size_t>(x)];
}

// The terminal shows the model's cell (an unknown cell never matches).
bool cell_matches(const ScreenModel& model, TerminalView& view, int x, int y) {
    return shown_cell(view, x, y) == shown_key(screen_model_cell(model, x, y).ch);
}

// The terminal is known to show a blank in the cell.
bool shown_blank(TerminalView& view, int x, int y) { return shown_cell(view, x, y) == ' '; }

// The ways the cursor can be moved, each with its byte count.
enum class MoveKind : uint8_t {
    None,
    Position,
    CarriageReturn,
    Backspaces,
    Back,
    Forward,
    CarriageReturnForward,
    NextLines
};

struct Move {
    MoveKind kind;
    int cost;
};

// The cheapest way from the terminal's cursor to the cell.
Move cheapest_move(const TerminalView& view, int x, int y) {
    Move best{MoveKind::Position, cursor_position_cost(x, y)};
    if (!view.cursor_known) return best;
    int cx = view.cursor_x, cy = view.cursor_y;
    auto consider = [&best](MoveKind kind, int cost) {
        if (cost < best.cost) best = {kind, cost};
    };
    if (cx == x && cy == y) return {MoveKind::None, 0};
    if (cy == y) {
        if (x == 0) consider(MoveKind::CarriageReturn, 1);
        if (x < cx) {
            consider(MoveKind::Backspaces, cx - x);
            consider(MoveKind::Back, cursor_back_cost(cx - x));
            if (x > 0) consider(MoveKind::CarriageReturnForward, 1 + cursor_forward_cost(x));
        }
        if (x > cx) consider(MoveKind::Forward, cursor_forward_cost(x - cx));
    } else if (y > cy) {
        int per_line = view.line_feed_returns ? 1 : 2;
        consider(MoveKind::NextLines, per_line * (y - cy) + (x > 0 ? cursor_forward_cost(x) : 0));
    }
    return best;
}

// Moves the terminal's cursor to the cell the cheapest way; the cursor is known afterwards.
void move_cursor(TerminalView& view, Bytes& out, int x, int y) {
    Move move = cheapest_move(view, x, y);
    switch (move.kind) {
        case MoveKind::None: break;
        case MoveKind::Position: emit_cursor_position(out, x, y); break;
        case MoveKind::CarriageReturn: emit_carriage_return(out); break;
        case MoveKind::Backspaces:
            for (int i = x; i < view.cursor_x; ++i) emit_backspace(out);
            break;
        case MoveKind::Back: emit_cursor_back(out, view.cursor_x - x); break;
        case MoveKind::CarriageReturnForward:
            emit_carriage_return(out);
            emit_cursor_forward(out, x);
            break;
        case MoveKind::Forward: emit_cursor_forward(out, x - view.cursor_x); break;
        case MoveKind::NextLines:
            for (int i = view.cursor_y; i < y; ++i) {
                if (view.line_feed_returns) emit_line_feed(out);
                else emit_next_line(out);
            }
            if (x > 0) emit_cursor_forward(out, x);
            break;
    }
    view.cursor_known = true;
    view.cursor_x = x;
    view.cursor_y = y;
}

// Writes one cell's glyph where the terminal's cursor stands. The last column leaves the terminal's wrap pending and
// a non-ASCII glyph may take two columns: in both cases the cursor is unknown afterwards.
void write_glyph(TerminalView& view, Bytes& out, int x, int y, uint8_t ch) {
    const Glyph& glyph = view.glyphs[ch];
    out.append(reinterpret_cast<const char*>(glyph.bytes), glyph.length);
    shown_cell(view, x, y) = shown_key(ch);
    bool exact = glyph_is_ascii(glyph) && x < view.width - 1;
    view.cursor_known = exact;
    view.cursor_x = x + 1;
    view.cursor_y = y;
}

// Rewriting the unchanged cells from column `from` of the row to x costs one byte each when they are all ASCII
// glyphs; INT_MAX when that is not possible.
int rewrite_cost(const ScreenModel& model, const TerminalView& view, int from, int x, int y) {
    for (int gx = from; gx < x; ++gx)
        if (!glyph_is_ascii(view.glyphs[screen_model_cell(model, gx, y).ch])) return INT_MAX;
    return x - from;
}

// Writes the model's glyphs of the row's cells from `from` to x again.
void rewrite(const ScreenModel& model, TerminalView& view, Bytes& out, int from, int x, int y) {
    for (int gx = from; gx < x; ++gx) write_glyph(view, out, gx, y, screen_model_cell(model, gx, y).ch);
}

// Takes the terminal's cursor to the cell by the cheapest of: a move; writing again the unchanged cells between the
// cursor and the cell; a move to the row's first column and writing again the cells from there.
void advance_cursor(const ScreenModel& model, TerminalView& view, Bytes& out, int x, int y) {
    if (view.cursor_known && view.cursor_x == x && view.cursor_y == y) return;  // already there: nothing is cheaper
    int move = cheapest_move(view, x, y).cost;
    int along = INT_MAX;
    if (view.cursor_known && view.cursor_y == y && view.cursor_x < x)
        along = rewrite_cost(model, view, view.cursor_x, x, y);
    int from_start = INT_MAX;
    if (x > 0) {
        int rest = rewrite_cost(model, view, 0, x, y);
        if (rest != INT_MAX) from_start = cheapest_move(view, 0, y).cost + rest;
    }
    if (along <= from_start && along < move) {
        rewrite(model, view, out, view.cursor_x, x, y);
    } else if (from_start < move) {
        move_cursor(view, out, 0, y);
        rewrite(model, view, out, 0, x, y);
    } else {
        move_cursor(view, out, x, y);
    }
}

// 1 + the column of the last cell of the row that does not show as a blank; 0 for a blank row.
int model_row_end(const ScreenModel& model, int y) {
    for (int x = model.width; x > 0; --x)
        if (!screen_model_cell_is_blank(screen_model_cell(model, x - 1, y).ch)) return x;
    return 0;
}

// Clears the cells from `first` to `last` of a row whose cells from `end` on are blank in the model: with EL, or
// with blanks when those are shorter.
void erase_tail(TerminalView& view, Bytes& out, int y, int end, int first, int last, bool in_run) {
    bool cursor_in_blank_tail =
        view.cursor_known && view.cursor_y == y && view.cursor_x >= end && view.cursor_x <= first;
    int erase_cost = (cursor_in_blank_tail ? 0 : cheapest_move(view, first, y).cost) + ERASE_LINE_RIGHT_COST;
    int blanks_cost = (in_run ? 0 : cheapest_move(view, first, y).cost) + (last - first + 1) +
                      (last == view.width - 1 ? PENDING_WRAP_PENALTY : 0);
    if (blanks_cost < erase_cost) {
        if (!in_run) move_cursor(view, out, first, y);
        for (int x = first; x <= last; ++x) write_glyph(view, out, x, y, ' ');
        return;
    }
    int from = cursor_in_blank_tail ? view.cursor_x : first;
    if (!cursor_in_blank_tail) move_cursor(view, out, first, y);
    emit_erase_line_right(out);
    for (int x = from; x < view.width; ++x) shown_cell(view, x, y) = ' ';
}

// Brings the columns `from` to `to` (exclusive) of one row up to the model: the changed cells, then the tail where
// the model is blank (from `end`, the row's model_row_end). The rest of the row is known to match already.
void sync_row(const ScreenModel& model, TerminalView& view, Bytes& out, int y, int end, int from, int to) {
    int next_in_run = -1;  // the column right after the glyph written last on this row
    for (int x = from; x < std::min(end, to); ++x) {
        if (cell_matches(model, view, x, y)) continue;
        if (x != next_in_run) advance_cursor(model, view, out, x, y);
        write_glyph(view, out, x, y, screen_model_cell(model, x, y).ch);
        next_in_run = x + 1;
    }
    int first = -1, last = -1;
    for (int x = std::max(end, from); x < to; ++x) {
        if (shown_blank(view, x, y)) continue;
        if (first < 0) first = x;
        last = x;
    }
    if (first >= 0) erase_tail(view, out, y, end, first, last, first == next_in_run);
    if (from == 0 && to == model.width) view.row_known[static_cast<size_t>(y)] = 1;
}

// Every cell of the model's row shows as a blank.
bool row_is_blank(const ScreenModel& model, int y) { return model_row_end(model, y) == 0; }

// The terminal is known to show only blanks in the row.
bool row_shows_blank(TerminalView& view, int y) {
    for (int x = 0; x < view.width; ++x)
        if (!shown_blank(view, x, y)) return false;
    return true;
}

// Erases from row `from` to the bottom. ED from the top-left cell would push the screen into some terminals'
// scrollback (tmux), so a whole-screen erase is ED from the second row plus EL on the first.
void erase_rows_below(TerminalView& view, Bytes& out, int from) {
    if (from > 0) {
        move_cursor(view, out, 0, from);
        emit_erase_screen_below(out);
    } else {
        if (view.height > 1) {
            move_cursor(view, out, 0, 1);
            emit_erase_screen_below(out);
        }
        move_cursor(view, out, 0, 0);
        emit_erase_whole_line(out);
    }
    std::fill(view.cells.begin() + static_cast<std::ptrdiff_t>(from) * view.width, view.cells.end(), uint16_t{' '});
    std::fill(view.row_known.begin() + from, view.row_known.end(), uint8_t{1});
}

// Brings the given rows up to the model: blank rows down to the bottom with one ED, the others row by row, each only
// in its changed columns when by_ranges (and the view knows the rest of the row).
void sync_dirty_rows(const ScreenModel& model, const std::vector<uint8_t>& dirty, TerminalView& view, Bytes& out,
                     bool by_ranges) {
    int last_dirty = model.height - 1;
    while (last_dirty >= 0 && !dirty[static_cast<size_t>(last_dirty)]) --last_dirty;
    // The first of the rows that are blank down to the bottom; when the last dirty row has text, no dirty row is
    // among them, and the rows below it need not be looked at.
    int blank_from = last_dirty + 1;
    int last_dirty_end = last_dirty >= 0 ? model_row_end(model, last_dirty) : 0;
    if (last_dirty >= 0 && last_dirty_end == 0) {
        blank_from = model.height;
        while (blank_from > 0 && row_is_blank(model, blank_from - 1)) --blank_from;
    }
    for (int y = blank_from; y < model.height; ++y) {
        if (dirty[static_cast<size_t>(y)] && !row_shows_blank(view, y)) {
            erase_rows_below(view, out, y);
            break;
        }
    }
    for (int y = 0; y < blank_from; ++y) {
        size_t row = static_cast<size_t>(y);
        if (!dirty[row]) continue;
        bool ranged = by_ranges && view.row_known[row];
        sync_row(model, view, out, y, y == last_dirty ? last_dirty_end : model_row_end(model, y),
                 ranged ? model.dirty_first[row] : 0, ranged ? model.dirty_end[row] : model.width);
    }
}

// Puts back the state the writer relies on, whatever another program (or a crash) left: the character set, the
// attributes, insert, autowrap and origin mode, and the scroll region last, which leaves the cursor in the top-left
// cell.
void reset_terminal_state(TerminalView& view, Bytes& out) {
    emit_shift_in(out);
    emit_designate_ascii(out);
    emit_attributes_normal(out);
    emit_insert_mode_off(out);
    emit_autowrap_on(out);
    emit_origin_mode_off(out);
    emit_scroll_region_whole(out);
    view.state_known = true;
    view.cursor_known = true;
    view.cursor_x = 0;
    view.cursor_y = 0;
}

// Clears the terminal's whole screen and draws the model on it.
void draw_on_cleared(const ScreenModel& model, TerminalView& view, Bytes& out) {
    erase_rows_below(view, out, 0);
    std::vector<uint8_t> all_rows(model.row_dirty.size(), uint8_t{1});
    sync_dirty_rows(model, all_rows, view, out, false);
}

}  // namespace

void terminal_view_init(TerminalView& view, int width, int height, bool utf8) {
    make_glyph_table(view.glyphs, utf8);
    terminal_view_forget(view, width, height, true);
    view.visibility = ShownVisibility::Visible;
}

void terminal_view_forget(TerminalView& view, int width, int height, bool visibility_known) {
    view.width = width;
    view.height = height;
    view.cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), SHOWN_UNKNOWN);
    view.row_known.assign(static_cast<size_t>(height), 0);
    view.cursor_known = false;
    view.state_known = false;
    if (!visibility_known) view.visibility = ShownVisibility::Unknown;
}

void terminal_view_sync_cells(ScreenModel& model, TerminalView& view, Bytes& out) {
    if (!model.touched) return;  // nothing drawn yet: what the terminal shows is the user's
    size_t dirty_rows = static_cast<size_t>(std::count(model.row_dirty.begin(), model.row_dirty.end(), uint8_t{1}));
    // Also with no row to draw: the cursor placed next is placed in the writer's state.
    if (model.cleared || !view.state_known) reset_terminal_state(view, out);
    if (dirty_rows == 0) return;
    if (model.cleared) {
        // The program cleared its window: so does the terminal, whatever the view believes it shows (another
        // process may have written there).
        draw_on_cleared(model, view, out);
    } else if (dirty_rows < std::max(CLEAR_TRIAL_ROWS, static_cast<size_t>(model.height) / 2)) {
        // Weighing a full redraw costs two copies of the screen: it is worth it only when most rows changed (a
        // new screen, a scroll), never for the few rows one key edits.
        sync_dirty_rows(model, model.row_dirty, view, out, true);
    } else {
        // Many rows changed: write the difference, or clear the screen and draw the model, whichever is shorter.
        TerminalView by_difference = view;
        Bytes difference;
        std::vector<uint8_t> dirty = model.row_dirty;
        sync_dirty_rows(model, dirty, by_difference, difference, true);

        TerminalView by_clearing = view;
        Bytes clearing;
        draw_on_cleared(model, by_clearing, clearing);

        bool clear = clearing.size() < difference.size();
        out.append(clear ? clearing : difference);
        view = clear ? by_clearing : by_difference;
    }
    screen_model_mark_clean(model);
}

void terminal_view_sync(ScreenModel& model, TerminalView& view, Bytes& out) {
    if (!model.cursor_visible && view.visibility != ShownVisibility::Hidden) {
        emit_cursor_hide(out);
        view.visibility = ShownVisibility::Hidden;
    }
    terminal_view_sync_cells(model, view, out);
    if (model.touched) advance_cursor(model, view, out, model.cursor.x, model.cursor.y);
    if (model.cursor_visible && view.visibility != ShownVisibility::Visible) {
        emit_cursor_show(out);
        view.visibility = ShownVisibility::Visible;
    }
}

void terminal_view_scroll_up(ScreenModel& model, TerminalView& view, Bytes& out, int rows) {
    terminal_view_sync_cells(model, view, out);
    // Every row of the terminal moves, but by more than half the height the model's scroll leaves the middle rows
    // (neither moved nor filled) as they were: those must be drawn again too.
    screen_model_mark_all_dirty(model);
    if (!view.state_known) reset_terminal_state(view, out);  // the line feeds must scroll the whole screen
    move_cursor(view, out, 0, view.height - 1);
    for (int i = 0; i < rows; ++i) emit_line_feed(out);
    size_t shift = static_cast<size_t>(rows) * static_cast<size_t>(view.width);
    std::move(view.cells.begin() + static_cast<std::ptrdiff_t>(shift), view.cells.end(), view.cells.begin());
    std::fill(view.cells.end() - static_cast<std::ptrdiff_t>(shift), view.cells.end(), uint16_t{' '});
    std::move(view.row_known.begin() + rows, view.row_known.end(), view.row_known.begin());
    std::fill(view.row_known.end() - rows, view.row_known.end(), uint8_t{1});
    view.cursor_known = true;
    view.cursor_x = 0;
    view.cursor_y = view.height - 1;
}

}  // namespace terminal
