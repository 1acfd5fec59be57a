// Ownership helpers for C-style texts.
//
// The engine's texts are malloc'd byte strings (tee_jono, expand_text), and a
// run can end in the middle of any key read (end of input unwinds the stack
// with input_ended). Every heap text held across a call that may show
// something or read a key is owned by a heap_text, and every in-place cut of
// a text is undone by a temporary_cut, so no exit path leaks or leaves a
// loaded text cut.
#pragma once

#include <cstdlib>
#include <memory>

struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};
using heap_text = std::unique_ptr<char, free_deleter>;

// Ends a text at `at` for the lifetime of the object; puts the byte back.
class temporary_cut {
   public:
    explicit temporary_cut(char* at) : at_(at), saved_(*at) { *at_ = 0; }
    ~temporary_cut() { *at_ = saved_; }
    temporary_cut(const temporary_cut&) = delete;
    temporary_cut& operator=(const temporary_cut&) = delete;

   private:
    char* at_;
    char saved_;
};
