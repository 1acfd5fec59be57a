// A clock that stands still at a time the caller chooses, so that the dates
// and times the engine shows are known in advance (and a run replays).
#pragma once

#include <ctime>

#include "interp/commands.h"

// The time the stopped clock shows.
inline std::tm& stopped_time() {
    static std::tm now{};
    return now;
}

inline std::tm fixed_clock() {
    return stopped_time();
}

// Stops the engine's clock at the local time given; set_clock(nullptr)
// gives the system clock back.
inline void stop_clock_at(int day, int month, int year, int hour, int minute) {
    std::tm& now = stopped_time();
    now = std::tm{};
    now.tm_mday = day;
    now.tm_mon = month - 1;
    now.tm_year = year - 1900;
    now.tm_hour = hour;
    now.tm_min = minute;
    set_clock(fixed_clock);
}
