// Tests for menus: files of `keyword: text` lines, each test a run of the
// script from its start on a screen in memory, its System commands told
// and not run, and what it must show, run, leave in its variables and end
// with.
#pragma once

#include <vector>

struct APP_FUNC;

// Runs the tests of each file and prints `ok NAME` or `FAIL NAME: ...` per
// test, then `N passed, N failed`. 0 when all pass, 1 when one fails, 2 when
// a file or its script cannot be read. With update, the golden files the
// tests name are written instead of compared.
int run_menu_tests(const std::vector<char*>& files, const APP_FUNC* app_funcs, bool update);
