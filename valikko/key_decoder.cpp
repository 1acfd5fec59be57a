#include "key_decoder.h"

KeyDecoder::KeyDecoder(unsigned char erase, bool utf8) : erase_(erase), utf8_(utf8) {}
void KeyDecoder::feed(unsigned char) {}
void KeyDecoder::feed(const std::string&) {}
void KeyDecoder::elapse(int) {}
bool KeyDecoder::has_key() const {
    return !keys_.empty();
}
uint16_t KeyDecoder::next_key() {
    return 0;
}
int KeyDecoder::timeout_left() const {
    return -1;
}
