// Text expansion: (name), (n) and (%n) references.
#pragma once

#include <cstdint>

constexpr int EXPAND_BUFFER_SIZE = 1000;  // an expanded text holds at most 999
constexpr int EXPAND_MAX_PASSES = 64;     // a self-referring value cannot hang
// References inside variable names nest expansions; a value can bring such
// names back without end. Beyond these bounds a reference stands for nothing.
constexpr int EXPAND_MAX_DEPTH = 32;        // nested expansions
constexpr long EXPAND_MAX_LOOKUPS = 20000;  // variable lookups per outermost expansion

// A new malloc'd text with every reference replaced (caller frees); null only
// when the first copy cannot be made.
char* expand_text(const char* text);
// The replacement for the body first..last (never null, not a copy).
const char* resolve_reference(const char* first, const char* last);
