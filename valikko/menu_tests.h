// Tests for menus: files of `keyword: text` lines, each test a run of the
// script from its start on a screen in memory, its System commands told
// and not run, and what it must show, run, leave in its variables and end
// with. docs/script-language.md ("Testing menus") describes the format.
#pragma once

#include <cstdio>
#include <vector>

struct APP_FUNC;

// Runs the tests of each file and prints `ok NAME` or `FAIL NAME: ...` per
// test on `out`, then `N passed, N failed`; the mistakes of a test file go
// to `errors` as FILE:LINE: error: WHAT. 0 when all pass, 1 when one fails,
// 2 when a file or its script cannot be read. With update, the golden files
// the tests name are written with the screens found instead of compared.
//
// Each file's tests run in its directory, so the script, golden files and
// the names the script reads are found from there.
int run_menu_tests(const std::vector<char*>& files, const APP_FUNC* app_funcs, bool update,
                   FILE* out = stdout, FILE* errors = stderr);
