// Terminal input bytes to PC key codes, by a table of known sequences.
#include "key_decoder.h"

#include <cstring>

#include "cp437.h"

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr std::size_t MAX_SEQUENCE = 32;

struct KeySequence {
    const char* bytes;
    uint16_t key;
};

// Escape sequences of xterm, VT220, the Linux console and rxvt.
const KeySequence KEY_SEQUENCES[] = {
    {"\x1b[A", 0x4800},   {"\x1b[B", 0x5000},   {"\x1b[C", 0x4D00},   {"\x1b[D", 0x4B00},
    {"\x1bOA", 0x4800},   {"\x1bOB", 0x5000},   {"\x1bOC", 0x4D00},   {"\x1bOD", 0x4B00},
    {"\x1b[H", 0x4700},   {"\x1b[1~", 0x4700},  {"\x1b[7~", 0x4700},  {"\x1bOH", 0x4700},
    {"\x1b[F", 0x4F00},   {"\x1b[4~", 0x4F00},  {"\x1b[8~", 0x4F00},  {"\x1bOF", 0x4F00},
    {"\x1b[2~", 0x5200},  {"\x1b[3~", 0x5300},  {"\x1b[5~", 0x4900},  {"\x1b[6~", 0x5100},
    {"\x1bOP", 0x3B00},   {"\x1bOQ", 0x3C00},   {"\x1bOR", 0x3D00},   {"\x1bOS", 0x3E00},
    {"\x1b[11~", 0x3B00}, {"\x1b[12~", 0x3C00}, {"\x1b[13~", 0x3D00}, {"\x1b[14~", 0x3E00},
    {"\x1b[[A", 0x3B00},  {"\x1b[[B", 0x3C00},  {"\x1b[[C", 0x3D00},  {"\x1b[[D", 0x3E00},
    {"\x1b[[E", 0x3F00},  {"\x1b[15~", 0x3F00}, {"\x1b[17~", 0x4000}, {"\x1b[18~", 0x4100},
    {"\x1b[19~", 0x4200}, {"\x1b[20~", 0x4300}, {"\x1b[21~", 0x4400}, {"\x1b[23~", 0x8500},
    {"\x1b[24~", 0x8600}, {"\x1b[Z", 0x0F00},   {"\x1b\x7f", 0x0E00}, {"\x1b\x08", 0x0E00},
};

// PC scan codes of the letters A-Z, for Alt+letter.
const uint8_t LETTER_SCAN_CODES[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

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

// The length of a UTF-8 sequence from its lead byte; 0 for a byte that
// cannot start one.
int utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

KeyDecoder::KeyDecoder(unsigned char erase, bool utf8) : erase_(erase), utf8_(utf8) {}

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

// Esc alone, Esc O (SS3 or Alt+O) and Esc [ (CSI or Alt+[) are the only
// pending bytes that a pause can complete: a terminal sends a sequence in
// one go, so a pause after them means the user typed them.
bool KeyDecoder::waits_for_time() const {
    return pending_ == "\x1b" || pending_ == "\x1bO" || pending_ == "\x1b[";
}

void KeyDecoder::elapse(int milliseconds) {
    idle_ms_ += milliseconds;
    if (!waits_for_time() || idle_ms_ < ESC_TIMEOUT_MS) return;
    const std::string bytes = pending_;
    pending_.clear();
    if (bytes == "\x1b")
        emit(27);
    else if (bytes == "\x1bO")
        emit(static_cast<uint16_t>(LETTER_SCAN_CODES['o' - 'a'] << 8));
    // Alt+[ has no PC key code.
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
        emit(8);
    else if (byte == 0x08 || byte == 0x7F)
        emit(127);  // the other of the two is Ctrl+Backspace
    else if (byte == '\r')
        emit(13);
    else if (byte != 0)  // a zero byte would read as the start of an extended key
        emit(byte);
}

void KeyDecoder::resolve() {
    const unsigned char first = static_cast<unsigned char>(pending_[0]);
    if (first == ESC) {
        if (resolve_escape()) pending_.clear();
        return;
    }
    if (utf8_ && first >= 0x80) {
        if (resolve_utf8()) pending_.clear();
        return;
    }
    pending_.clear();
    emit_plain(first);
}

// True when the pending bytes are used up (a key emitted or a sequence
// swallowed); false while more bytes are needed.
bool KeyDecoder::resolve_escape() {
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
            emit(static_cast<uint16_t>(LETTER_SCAN_CODES[(second | 0x20) - 'a'] << 8));
            return true;
        }
        if (second < 0x20) {
            // Esc, then a control key typed at once: both are keys.
            emit(27);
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
    const unsigned char lead = static_cast<unsigned char>(pending_[0]);
    const int length = utf8_length(lead);
    if (length == 0) return true;  // a stray continuation or invalid byte
    const unsigned char last = static_cast<unsigned char>(pending_.back());
    if (pending_.size() > 1 && (last & 0xC0) != 0x80) {
        // A broken sequence: drop it, the new byte starts afresh.
        pending_.erase(0, pending_.size() - 1);
        resolve();
        return pending_.empty();
    }
    if (static_cast<int>(pending_.size()) < length) return false;
    char32_t ch = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) ch = (ch << 6) | (pending_[i] & 0x3F);
    const bool overlong = (length == 3 && ch < 0x800) || (length == 4 && ch < 0x10000);
    const int code = overlong ? -1 : unicode_to_cp437(ch);
    // Only the upper half: a typed glyph of a control code is not that key.
    if (code >= 0x80) emit(static_cast<uint16_t>(code));
    return true;
}
