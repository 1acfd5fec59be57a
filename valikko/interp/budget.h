// Bounds on the work between two key reads. Values that double themselves
// in sections that show themselves, headers that find themselves and PF
// that formats itself can ask for lookups and displays without end; past a
// bound nothing more is found or shown until the next key is read.
#pragma once

// Section lookups made and section names compared (a generous multiple of
// what the largest ordinary menu needs).
constexpr long MAX_LOOKUPS_PER_KEY = 50000;
constexpr long MAX_COMPARISONS_PER_KEY = 1000000;
// Display nesting, and sections shown.
constexpr int MAX_DISPLAY_DEPTH = 32;
constexpr long MAX_DISPLAYS_PER_KEY = 10000;

// Counts one lookup; false when the budget is spent.
bool lookup_allowed();
// Counts one name comparison of a lookup; a pattern match costs up to its
// text length times its pattern length, so long names weigh more.
void count_comparison(long cost = 1);

// A display: allowed() when within both display bounds, and then counted
// for its lifetime. One that is not allowed shows nothing.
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
