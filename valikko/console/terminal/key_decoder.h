// Terminal input bytes to PC key codes.
//
// The decoder does no I/O: it is fed the bytes that arrive and the time that
// passes without input, and hands out key codes (an ordinary key is its CP437
// code, an extended key its scan code * 256). A lone Esc is only known to be
// the Esc key when nothing has followed it for ESC_TIMEOUT_MS.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "console/cp437.h"

class KeyDecoder {
   public:
    static constexpr int ESC_TIMEOUT_MS = 25;

    // erase: the terminal's erase character (Backspace); charset: what the
    // bytes 0x80-0xFF are (UTF-8, a Latin set, CP437 codes; none in ASCII).
    explicit KeyDecoder(unsigned char erase = 0x7F, Charset charset = Charset::utf8);
    // utf8 false: bytes 0x80-0xFF are CP437 codes as they are.
    KeyDecoder(unsigned char erase, bool utf8);

    void feed(unsigned char byte);
    void feed(const std::string& bytes);
    // Time passed since the last byte without new input.
    void elapse(int milliseconds);

    bool has_key() const;
    uint16_t next_key();  // 0 when there is none
    // Milliseconds the caller may still wait for input before elapse()
    // could produce a key; -1 when no timeout is running.
    int timeout_left() const;

   private:
    bool waits_for_time() const;
    bool in_mouse_report() const;
    void resolve();
    bool resolve_escape();
    bool resolve_utf8();
    void emit_plain(unsigned char byte);
    void emit_typed_byte(unsigned char byte);
    void emit(uint16_t key);

    unsigned char erase_;
    Charset charset_;
    std::string pending_;
    int idle_ms_ = 0;
    bool discarding_ = false;  // inside an over-long unknown sequence
    std::deque<uint16_t> keys_;
};
