// Terminal input bytes to PC key codes, by a table of known sequences.
#include "console/terminal/key_decoder.h"

#include <cstring>

#include "console/cp437.h"
#include "console/keys.h"
#include "console/utf8.h"

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr std::size_t MAX_SEQUENCE = 32;

// A mouse report in the X10 form: CSI M and three bytes of any value (the
// button and the position), so it has no final byte to end it.
constexpr char MOUSE_REPORT[] = "\x1b[M";
constexpr std::size_t MOUSE_REPORT_SIZE = 6;

struct KeySequence {
    const char* bytes;
    uint16_t key;
};

// Escape sequences of xterm, VT220, the Linux console and rxvt.
const KeySequence KEY_SEQUENCES[] = {
    {"\x1b[A", KEY_UP},
    {"\x1b[B", KEY_DOWN},
    {"\x1b[C", KEY_RIGHT},
    {"\x1b[D", KEY_LEFT},
    {"\x1bOA", KEY_UP},
    {"\x1bOB", KEY_DOWN},
    {"\x1bOC", KEY_RIGHT},
    {"\x1bOD", KEY_LEFT},
    {"\x1b[H", KEY_HOME},
    {"\x1b[1~", KEY_HOME},
    {"\x1b[7~", KEY_HOME},
    {"\x1bOH", KEY_HOME},
    {"\x1b[F", KEY_END},
    {"\x1b[4~", KEY_END},
    {"\x1b[8~", KEY_END},
    {"\x1bOF", KEY_END},
    {"\x1b[2~", KEY_INSERT},
    {"\x1b[3~", KEY_DEL},
    {"\x1b[5~", KEY_PAGE_UP},
    {"\x1b[6~", KEY_PAGE_DOWN},
    {"\x1bOP", KEY_F1},
    {"\x1bOQ", KEY_F2},
    {"\x1bOR", KEY_F3},
    {"\x1bOS", KEY_F4},
    {"\x1b[11~", KEY_F1},
    {"\x1b[12~", KEY_F2},
    {"\x1b[13~", KEY_F3},
    {"\x1b[14~", KEY_F4},
    {"\x1b[[A", KEY_F1},
    {"\x1b[[B", KEY_F2},
    {"\x1b[[C", KEY_F3},
    {"\x1b[[D", KEY_F4},
    {"\x1b[[E", KEY_F5},
    {"\x1b[15~", KEY_F5},
    {"\x1b[17~", KEY_F6},
    {"\x1b[18~", KEY_F7},
    {"\x1b[19~", KEY_F8},
    {"\x1b[20~", KEY_F9},
    {"\x1b[21~", KEY_F10},
    {"\x1b[23~", KEY_F11},
    {"\x1b[24~", KEY_F12},
    {"\x1b[Z", KEY_SHIFT_TAB},
    {"\x1b\x7f", KEY_ALT_BACKSPACE},
    {"\x1b\x08", KEY_ALT_BACKSPACE},
};

enum class Lookup { none, partial, full };

Lookup look_up(const std::string& pending, uint16_t& key) {
    bool partial = false;
    for (const KeySequence& row : KEY_SEQUENCES) {
        const std::size_t length = std::strlen(row.bytes);
        if (pending.size() > length) continue;
        if (pending.compare(0, pending.size(), row.bytes, pending.size()) != 0) continue;
        if (pending.size() == length) {
            key = row.key;
            return Lookup::full;
        }
        partial = true;
    }
    return partial ? Lookup::partial : Lookup::none;
}

bool is_letter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_final_byte(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}
bool is_parameter_or_intermediate(unsigned char c) {
    return c >= 0x20 && c <= 0x3F;
}

}  // namespace

KeyDecoder::KeyDecoder(unsigned char erase, Charset charset) : erase_(erase), charset_(charset) {}

KeyDecoder::KeyDecoder(unsigned char erase, bool utf8)
    : KeyDecoder(erase, utf8 ? Charset::utf8 : Charset::cp437) {}

void KeyDecoder::feed(unsigned char byte) {
    idle_ms_ = 0;
    if (discarding_) {
        // The tail of an over-long unknown sequence: drop up to its end.
        if (byte == ESC) {
            discarding_ = false;
        } else {
            if (!is_parameter_or_intermediate(byte)) discarding_ = false;
            return;
        }
    }
    pending_ += static_cast<char>(byte);
    resolve();
}

void KeyDecoder::feed(const std::string& bytes) {
    for (char c : bytes) feed(static_cast<unsigned char>(c));
}

bool KeyDecoder::in_mouse_report() const {
    return pending_.compare(0, 3, MOUSE_REPORT) == 0;
}

// Esc alone, Esc O (SS3 or Alt+O) and Esc [ (CSI or Alt+[) are the only
// pending bytes that a pause can complete: a terminal sends a sequence in
// one go, so a pause after them means the user typed them. A pause inside a
// mouse report drops it, so that it cannot eat the next keys.
bool KeyDecoder::waits_for_time() const {
    return pending_ == "\x1b" || pending_ == "\x1bO" || pending_ == "\x1b[" || in_mouse_report();
}

void KeyDecoder::elapse(int milliseconds) {
    idle_ms_ += milliseconds;
    if (!waits_for_time() || idle_ms_ < ESC_TIMEOUT_MS) return;
    const std::string bytes = pending_;
    pending_.clear();
    if (bytes == "\x1b")
        emit(KEY_ESC);
    else if (bytes == "\x1bO")
        emit(alt_letter_key('o'));
    // Alt+[ has no PC key code; a cut mouse report is no key.
}

bool KeyDecoder::has_key() const {
    return !keys_.empty();
}

uint16_t KeyDecoder::next_key() {
    if (keys_.empty()) return 0;
    const uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

int KeyDecoder::timeout_left() const {
    if (waits_for_time()) return idle_ms_ >= ESC_TIMEOUT_MS ? 0 : ESC_TIMEOUT_MS - idle_ms_;
    return -1;
}

void KeyDecoder::emit(uint16_t key) {
    keys_.push_back(key);
}

void KeyDecoder::emit_plain(unsigned char byte) {
    if (byte == erase_)
        emit(KEY_BACKSPACE);
    else if (byte == 0x08 || byte == 0x7F)
        emit(KEY_CTRL_BACKSPACE);  // the other of the two
    else if (byte == '\r')
        emit(KEY_ENTER);
    else if (byte != 0)  // a zero byte would read as the start of an extended key
        emit(byte);
}

void KeyDecoder::resolve() {
    const unsigned char first = static_cast<unsigned char>(pending_[0]);
    if (first == ESC) {
        if (resolve_escape()) pending_.clear();
        return;
    }
    if (charset_ == Charset::utf8 && first >= 0x80) {
        if (resolve_utf8()) pending_.clear();
        return;
    }
    pending_.clear();
    if (first >= 0x80)
        emit_typed_byte(first);
    else
        emit_plain(first);
}

// A byte of a single-byte charset: its CP437 code, or nothing when CP437
// lacks the character.
void KeyDecoder::emit_typed_byte(unsigned char byte) {
    const int code = typed_byte_to_cp437(byte, charset_);
    if (code >= 0) emit(static_cast<uint16_t>(code));
}

// True when the pending bytes are used up (a key emitted or a sequence
// swallowed); false while more bytes are needed.
bool KeyDecoder::resolve_escape() {
    if (in_mouse_report()) return pending_.size() >= MOUSE_REPORT_SIZE;  // swallowed whole
    uint16_t key = 0;
    switch (look_up(pending_, key)) {
        case Lookup::full:
            emit(key);
            return true;
        case Lookup::partial:
            return false;
        case Lookup::none:
            break;
    }
    const std::size_t size = pending_.size();
    const unsigned char second = static_cast<unsigned char>(pending_[1]);
    const unsigned char last = static_cast<unsigned char>(pending_[size - 1]);
    if (size == 2) {
        if (second == '[' || second == 'O') return false;
        if (is_letter(second)) {
            emit(alt_letter_key(static_cast<char>(second)));
            return true;
        }
        if (second < 0x20) {
            // Esc, then a control key typed at once: both are keys.
            emit(KEY_ESC);
            pending_.erase(0, 1);
            resolve();
            return pending_.empty();
        }
        return true;  // Alt with a key the PC has no code for
    }
    // A control sequence (Esc [ or Esc O, parameters, a final byte).
    if (last == ESC) {
        // An Esc cuts an unfinished sequence short: start over from it.
        pending_.erase(0, size - 1);
        resolve();
        return pending_.empty();
    }
    if (is_final_byte(last)) return true;  // unknown but complete: swallowed
    if (!is_parameter_or_intermediate(last)) {
        // A byte that cannot be part of a sequence ends it unfinished; the
        // byte itself is the next key.
        pending_.erase(0, size - 1);
        resolve();
        return pending_.empty();
    }
    if (size >= MAX_SEQUENCE) {
        discarding_ = true;
        return true;
    }
    return false;
}

bool KeyDecoder::resolve_utf8() {
    const utf8_char c = next_utf8_char(pending_.data(), pending_.data() + pending_.size());
    if (c.truncated) return false;  // the rest of the character is still to come
    if (!c.valid) {
        if (pending_.size() == 1) return true;  // a byte that starts no character
        // A broken sequence: drop it, the new byte starts afresh.
        pending_.erase(0, pending_.size() - 1);
        resolve();
        return pending_.empty();
    }
    const int code = unicode_to_cp437(c.code);
    // Only the upper half: a typed glyph of a control code is not that key.
    if (is_typed_code(code)) emit(static_cast<uint16_t>(code));
    return true;
}
