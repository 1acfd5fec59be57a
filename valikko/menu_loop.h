// The menu loop, the section stack, showing sections and messages.
#pragma once

#include <cstdint>

struct MENU;
struct MENU_RUN;
struct MENU_TABLE;

int16_t menu_loop(MENU_RUN* run);
int16_t push_menu(MENU_TABLE* table, MENU* section);
MENU* pop_menu(MENU_TABLE* table);
int16_t choose_item(MENU* section, const char* extra_keys, int16_t* position_out);
int16_t show_section(MENU* section);
int16_t show_message(MENU* section);
// request_exit is in valikko.h.
bool exit_requested();
int16_t exit_code();

// Display bounds: nesting at most 32 levels, at most 10 000 sections shown
// between two key reads. A display_scope that is not `allowed()` shows
// nothing.
constexpr int MAX_DISPLAY_DEPTH = 32;
constexpr long MAX_DISPLAYS_PER_KEY = 10000;
class display_scope {
   public:
    display_scope();
    ~display_scope();
    display_scope(const display_scope&) = delete;
    display_scope& operator=(const display_scope&) = delete;
    bool allowed() const { return allowed_; }

   private:
    bool allowed_;
};
// Called by read_key(): a new budget of displays.
void reset_display_budget();

// Exit flag, exit code, display depth and budget back to the start.
void reset_menu_loop();
