// A reader of the POSIX shell grammar, for lines that hold references.
//
// It models lists, pipelines, `!`, simple commands with assignments and
// redirections, ( ), { }, if, while, until, for and case; words with
// backslashes, both quotes, $NAME, ${NAME}, ${NAME-word} and its kin,
// $(...) and `...`; comments. The first thing outside that, or a reference
// in a place that is no word of data, stops the reading with the cause.
#include "shell/shell_grammar.h"

#include <cstring>

#include "shell/command_rules.h"

namespace {

// Deeper nesting than this is not followed.
constexpr int MAX_DEPTH = 32;
constexpr int END = -1;

// Stops the reading at the first cause.
struct stop_reading {};

bool is_blank(int c) {
    return c == ' ' || c == '\t';
}
bool is_digit_char(int c) {
    return c >= '0' && c <= '9';
}
bool is_name_start(int c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// bash takes the letters of the locale's character set for a name's too:
// where an assignment may start, a byte above ASCII counts as one.
bool may_be_name_start(int c) {
    return is_name_start(c) || c >= 0x80;
}
bool may_be_name_char(int c) {
    return may_be_name_start(c) || is_digit_char(c);
}
// A name that a value may have been put into: one with a lower-case letter
// (or a letter above ASCII), or a positional parameter. Names in capitals
// hold only literal text in a modelled line.
bool may_hold_a_value(std::string_view name) {
    if (name.empty() || name == "@" || name == "*") return true;
    for (unsigned char c : name)
        if ((c >= 'a' && c <= 'z') || c >= 0x80 || is_digit_char(c)) return true;
    return false;
}
bool is_name_char(int c) {
    return is_name_start(c) || is_digit_char(c);
}
// The characters that end a word outside quotes.
bool is_metachar(int c) {
    return c == END || is_blank(c) || c == '\n' || (c > 0 && std::strchr(";&|<>()", c) != nullptr);
}
bool is_special_parameter(int c) {
    return c > 0 && std::strchr("@*#?-$!", c) != nullptr;
}

enum class token_kind { word, op, newline, end };

struct token {
    token_kind kind = token_kind::end;
    std::string op;  // the operator, for token_kind::op
    shell_word word;
    std::size_t at = 0;
};

// Operators, longest first. Those marked bash_only are read otherwise by
// dash (or not at all).
struct operator_row {
    const char* text;
    bool bash_only;
};
const operator_row OPERATORS[] = {
    {";;&", true}, {"&>>", true}, {"<<<", true}, {"<<-", false}, {"&&", false},
    {"||", false}, {";;", false}, {";&", true},  {"|&", true},   {"&>", true},
    {"<<", false}, {"<>", false}, {"<&", false}, {"<(", true},   {">>", false},
    {">|", false}, {">&", false}, {">(", true},  {";", false},   {"&", false},
    {"|", false},  {"(", false},  {")", false},  {"<", false},   {">", false},
};

bool is_redirection(const std::string& op) {
    return !op.empty() && (op[0] == '<' || op[0] == '>');
}

// Words the grammar gives a meaning at the start of a command.
const char* const CLOSING_WORDS[] = {"then", "do", "done", "elif", "else", "fi", "esac", "}"};
const char* const BASH_RESERVED[] = {"[[", "]]", "function", "select", "coproc", "time"};
const char* const RESERVED[] = {
    "!",  "{",  "}",    "case",  "do",    "done", "elif", "else",     "esac",   "fi",     "for",
    "if", "in", "then", "until", "while", "[[",   "]]",   "function", "select", "coproc", "time"};

bool is_plain(const shell_word& w) {
    return w.literal() && !w.quoted;
}

// bash expands {a,b} and {1..3} in a word outside quotes; dash does not.
// Fed the word's unquoted characters: true at the '}' of such a form.
struct brace_scan {
    int depth = 0;
    bool separated = false;  // a ',' or '..' inside the open brace
    bool unquoted(int c, int next) {
        if (c == '{') {
            ++depth;
        } else if (depth > 0 && (c == ',' || (c == '.' && next == '.'))) {
            separated = true;
        } else if (c == '}' && depth > 0) {
            --depth;
            return separated;
        }
        return false;
    }
};

class reader {
   public:
    // With `commands` the reader lists the simple commands it reads and
    // refuses nothing for the values a line may hold: only the grammar it
    // does not model stops it.
    explicit reader(std::string_view text, std::vector<shell_words>* commands = nullptr)
        : text_(text), limit_(text.size()), commands_(commands) {}

    shell_analysis read() {
        shell_analysis result;
        try {
            compound_list(true);
            const token& t = peek();
            if (t.kind != token_kind::end) construct(t.at, "text the shell cannot parse");
            result.places = places_;
        } catch (const stop_reading&) {
            result.cause = cause_;
            result.at = cause_at_;
            result.reference = cause_reference_;
            result.what = cause_what_;
        }
        return result;
    }

   private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t limit_;
    bool has_peeked_ = false;
    token peeked_;
    int depth_ = 0;
    std::vector<value_place> places_;
    long shells_named_ = 0;  // commands so far that name a shell or the like
    std::vector<shell_words>* commands_;

    refusal_cause cause_ = refusal_cause::none;
    std::size_t cause_at_ = 0;
    std::size_t cause_reference_ = 0;
    std::string cause_what_;

    // --- causes ---

    [[noreturn]] void stop(refusal_cause cause, std::size_t at, std::size_t reference,
                           std::string what) {
        cause_ = cause;
        cause_at_ = at;
        cause_reference_ = reference;
        cause_what_ = std::move(what);
        throw stop_reading{};
    }
    [[noreturn]] void construct(std::size_t at, std::string what) {
        stop(refusal_cause::construct, at, 0, std::move(what));
    }
    [[noreturn]] void misplaced(std::size_t at, std::string where) {
        stop(refusal_cause::place, at, places_.size(), std::move(where));
    }
    void refuse(const command_refusal& r) {
        if (r && !commands_) stop(r.cause, r.at, r.reference, r.what);
    }
    // A construct that is only unsafe for a value, not unread.
    void unsafe(std::size_t at, std::string what) {
        if (!commands_) construct(at, std::move(what));
    }

    // --- characters ---

    int ch(std::size_t i) const { return i < limit_ ? static_cast<unsigned char>(text_[i]) : END; }
    int here() const { return ch(pos_); }
    bool is_mark(int c) const { return c == static_cast<unsigned char>(REFERENCE_MARK); }

    // A reference standing at pos_ in the given place.
    void reference(shell_word& w, value_place place) {
        if (!w.reference) w.first_reference = places_.size();
        w.reference = true;
        w.tainted = true;
        w.quoted = true;
        places_.push_back(place);
        ++pos_;
    }

    void deeper(std::size_t at) {
        if (++depth_ > MAX_DEPTH) construct(at, "nesting deeper than 32 levels");
    }

    // --- tokens ---

    void skip_blanks_and_comments() {
        for (;;) {
            const int c = here();
            if (is_blank(c)) {
                ++pos_;
            } else if (c == '\\' && ch(pos_ + 1) == '\n') {
                construct(pos_, "a line continuation (a backslash before a new line)");
            } else if (c == '#') {
                while (here() != END && here() != '\n') {
                    if (is_mark(here())) misplaced(pos_, "in a comment");
                    ++pos_;
                }
            } else {
                return;
            }
        }
    }

    const token& peek() {
        if (!has_peeked_) {
            peeked_ = lex();
            has_peeked_ = true;
        }
        return peeked_;
    }
    token take() {
        peek();
        has_peeked_ = false;
        return std::move(peeked_);
    }

    token lex() {
        skip_blanks_and_comments();
        token t;
        t.at = pos_;
        const int c = here();
        if (c == END) return t;
        if (c == '\n') {
            ++pos_;
            t.kind = token_kind::newline;
            return t;
        }
        if (is_io_number()) {
            while (is_digit_char(here())) ++pos_;
            return operator_token(t);
        }
        if (!is_mark(c) && is_metachar(c)) return operator_token(t);
        t.kind = token_kind::word;
        t.word = word();
        if (here() == '<' || here() == '>') {
            const std::string& w = t.word.text;
            if (is_plain(t.word) && w.size() > 2 && w.front() == '{' && w.back() == '}')
                construct(t.at, "bash's {NAME}> redirection");
        }
        return t;
    }

    // Digits right before '<' or '>' name a descriptor.
    bool is_io_number() const {
        std::size_t i = pos_;
        while (is_digit_char(ch(i))) ++i;
        return i > pos_ && (ch(i) == '<' || ch(i) == '>');
    }

    token operator_token(token& t) {
        for (const operator_row& row : OPERATORS) {
            const std::size_t length = std::strlen(row.text);
            if (text_.compare(pos_, length, row.text) != 0 || pos_ + length > limit_) continue;
            if (row.bash_only) construct(pos_, std::string("bash's ") + row.text);
            pos_ += length;
            t.kind = token_kind::op;
            t.op = row.text;
            return t;
        }
        construct(pos_, "text the shell cannot parse");
    }

    // --- words ---

    shell_word word() {
        shell_word w;
        w.at = pos_;
        bool name_so_far = true;  // only unquoted name characters since the start
        brace_scan braces;
        for (;;) {
            const int c = here();
            if (!is_mark(c) && is_metachar(c)) break;
            if (name_so_far && w.assignment == 0) {
                if (c == '=' && !w.text.empty()) {
                    w.assignment = w.text.size();
                } else if (c == '[' && !w.text.empty()) {
                    w.array_start = true;
                } else if (c == '+' && ch(pos_ + 1) == '=' && !w.text.empty()) {
                    w.append = true;
                }
                if (!(may_be_name_char(c) && (may_be_name_start(c) || !w.text.empty())))
                    name_so_far = false;
            }
            const bool plain =
                !is_mark(c) && c != '\\' && c != '\'' && c != '"' && c != '$' && c != '`';
            if (plain && braces.unquoted(c, ch(pos_ + 1)))
                construct(pos_, "bash's brace expansion {a,b}");
            if (is_mark(c)) {
                reference(w, value_place::unquoted);
            } else if (c == '\\') {
                escaped(w);
            } else if (c == '\'') {
                single_quoted(w);
            } else if (c == '"') {
                double_quoted(w);
            } else if (c == '$') {
                dollar(w, false);
            } else if (c == '`') {
                backquoted(w, false);
            } else {
                // A [ is a pattern only with a ] after it.
                if (c == '*' || c == '?' || (c == ']' && w.text.find('[') != std::string::npos))
                    w.glob = true;
                w.text += static_cast<char>(c);
                ++pos_;
            }
        }
        return w;
    }

    void escaped(shell_word& w) {
        const int next = ch(pos_ + 1);
        if (is_mark(next)) {
            ++pos_;
            misplaced(pos_, "right after a backslash");
        }
        if (next == END) construct(pos_, "a backslash at the end of the line");
        if (next == '\n') construct(pos_, "a line continuation (a backslash before a new line)");
        w.text += static_cast<char>(next);
        w.quoted = true;
        pos_ += 2;
    }

    void single_quoted(shell_word& w) {
        const std::size_t start = pos_++;
        w.quoted = true;
        for (;;) {
            const int c = here();
            if (c == END) construct(start, "a quote that is not closed");
            if (c == '\'') break;
            if (is_mark(c)) {
                reference(w, value_place::single_quoted);
                continue;
            }
            w.text += static_cast<char>(c);
            ++pos_;
        }
        ++pos_;
    }

    void double_quoted(shell_word& w) {
        const std::size_t start = pos_++;
        w.quoted = true;
        for (;;) {
            const int c = here();
            if (c == END) construct(start, "a quote that is not closed");
            if (c == '"') break;
            if (is_mark(c)) {
                reference(w, value_place::double_quoted);
            } else if (c == '\\') {
                const int next = ch(pos_ + 1);
                if (is_mark(next)) {
                    ++pos_;
                    misplaced(pos_, "right after a backslash");
                }
                if (next == '\n')
                    construct(pos_, "a line continuation (a backslash before a new line)");
                if (next != END && std::strchr("$`\"\\", next)) {
                    w.text += static_cast<char>(next);
                    pos_ += 2;
                } else {
                    w.text += '\\';  // before anything else it stands for itself
                    ++pos_;
                }
            } else if (c == '$') {
                dollar(w, true);
            } else if (c == '`') {
                backquoted(w, true);
            } else {
                w.text += static_cast<char>(c);
                ++pos_;
            }
        }
        ++pos_;
    }

    void dollar(shell_word& w, bool in_double) {
        const std::size_t start = pos_;
        const int next = ch(pos_ + 1);
        if (is_mark(next)) {
            ++pos_;
            misplaced(pos_, "right after a $");
        }
        if (next == '(') {
            if (ch(pos_ + 2) == '(') construct(start, "arithmetic $((...))");
            pos_ += 2;
            return substitution(w, in_double, start);
        }
        if (next == '{') return parameter(w, in_double);
        if (next == '[') construct(start, "bash's $[...]");
        if ((next == '\'' || next == '"') && !in_double)
            construct(start, next == '\'' ? "bash's $'...'" : "bash's $\"...\"");
        const std::size_t name = pos_ + 1;
        // bash reads the locale's letters into the name here too ($é in
        // Latin-1); dash leaves them text: the name is the longer reading.
        if (may_be_name_start(next)) {
            pos_ += 2;
            while (may_be_name_char(here())) ++pos_;
        } else if (is_digit_char(next) || is_special_parameter(next)) {
            pos_ += 2;
        } else {
            w.text += '$';  // a $ that starts nothing stands for itself
            ++pos_;
            return;
        }
        expanded(w, in_double, text_.substr(name, pos_ - name));
    }

    // The shell's own numbers and flags ($?, $#, $$, $!, $-, $0) hold
    // nothing a value could put there.
    void expanded(shell_word& w, bool in_double, std::string_view name) {
        w.expanded = true;
        if (name == "0" || (name.size() == 1 && std::strchr("?#$!-", name[0]))) return;
        if (!may_hold_a_value(name)) return;
        w.tainted = true;
        if (!in_double) w.split = true;
    }

    // ${NAME}, ${N}, ${#NAME}, ${NAME-word} and the other forms POSIX
    // gives, with a word of plain characters.
    void parameter(shell_word& w, bool in_double) {
        const std::size_t start = pos_;
        pos_ += 2;
        const auto unmodelled = [&] {
            construct(start, "${...} other than ${NAME}, ${#NAME} and ${NAME-word} and its kin");
        };
        const bool length = here() == '#' && ch(pos_ + 1) != '}';
        if (length) ++pos_;
        const std::size_t name = pos_;
        if (is_name_start(here())) {
            while (is_name_char(here())) ++pos_;
        } else if (is_digit_char(here())) {
            while (is_digit_char(here())) ++pos_;
        } else if (is_special_parameter(here()) && here() != '!') {
            ++pos_;
        } else {
            if (is_mark(here())) misplaced(pos_, "inside ${...}");
            unmodelled();
        }
        const std::string_view name_text = text_.substr(name, pos_ - name);
        if (here() != '}') {
            if (length) unmodelled();
            if (here() == ':') ++pos_;
            const int op = here();
            if (is_mark(op)) misplaced(pos_, "inside ${...}");
            if (op <= 0 || !std::strchr("-=?+#%", op)) unmodelled();
            if (ch(pos_ - 1) == ':' && (op == '#' || op == '%')) unmodelled();
            ++pos_;
            if ((op == '#' || op == '%') && here() == op) ++pos_;
            for (;; ++pos_) {
                const int c = here();
                if (c == '}') break;
                if (is_mark(c)) misplaced(pos_, "inside ${...}");
                if (c == END || c == '\n' || std::strchr("\\'\"$`{", c)) unmodelled();
            }
        }
        ++pos_;  // the }
        if (length) {
            w.expanded = true;  // a number
        } else {
            expanded(w, in_double, name_text);
        }
    }

    void substitution(shell_word& w, bool in_double, std::size_t start) {
        std::size_t i = pos_;
        while (is_blank(ch(i))) ++i;
        if (ch(i) == '<') construct(start, "bash's $(<FILE)");
        w.substituted = true;
        w.tainted = true;  // its output may carry a value that reached it
        if (!in_double) w.split = true;
        nested(w, in_double, start, [&] {
            compound_list(true);
            const token t = take();
            if (t.kind != token_kind::op || t.op != ")") construct(start, "a $( without its )");
        });
    }

    // `...` with no backslash inside (what a backslash escapes there depends
    // on the quotes around and on the shell), whose body is read as a
    // command line of its own: its quotes begin and end inside it.
    void backquoted(shell_word& w, bool in_double) {
        const std::size_t start = pos_;
        std::size_t close = pos_ + 1;
        for (; ch(close) != '`'; ++close) {
            const int c = ch(close);
            if (c == END) construct(start, "a ` without its closing `");
            if (c == '\\') construct(close, "a backslash inside `...`");
        }
        w.substituted = true;
        w.tainted = true;
        if (!in_double) w.split = true;
        const std::size_t outer_limit = limit_;
        pos_ = start + 1;
        limit_ = close;
        nested(w, in_double, start, [&] {
            compound_list(true);
            if (peek().kind != token_kind::end) construct(peek().at, "text the shell cannot parse");
        });
        limit_ = outer_limit;
        pos_ = close + 1;
    }

    // What a $(...) or `...` holds, read as a command line of its own. Its
    // references are the word's too.
    template <class Read>
    void nested(shell_word& w, bool in_double, std::size_t at, Read&& read_inside) {
        deeper(at);
        const std::size_t references_before = places_.size();
        // The word being read owns the peeked token slot; the command inside
        // reads its own tokens and leaves none behind.
        const bool had_peeked = has_peeked_;
        has_peeked_ = false;
        read_inside();
        has_peeked_ = had_peeked;
        --depth_;
        if (places_.size() == references_before) return;
        if (!w.reference) {
            w.reference = true;
            w.first_reference = references_before;
        }
        if (!in_double && !w.split_reference) {
            w.split_reference = true;
            w.split_reference_index = references_before;
        }
    }

    // --- the grammar ---

    bool is_word(const token& t, const char* reserved) const {
        return t.kind == token_kind::word && is_plain(t.word) && t.word.text == reserved;
    }
    bool is_op(const token& t, const char* op) const {
        return t.kind == token_kind::op && t.op == op;
    }
    bool ends_list(const token& t) const {
        if (t.kind == token_kind::end) return true;
        if (is_op(t, ")") || is_op(t, ";;")) return true;
        return t.kind == token_kind::word && is_plain(t.word) &&
               in_list(t.word.text, CLOSING_WORDS);
    }
    void skip_newlines() {
        while (peek().kind == token_kind::newline) take();
    }
    void expect_word(const char* reserved) {
        const token t = take();
        if (!is_word(t, reserved))
            construct(t.at, std::string("no ") + reserved + " where the shell needs it");
    }

    // Commands separated by ; & and new lines, up to a word or operator that
    // closes the construct around them.
    void compound_list(bool may_be_empty) {
        skip_newlines();
        const std::size_t at = peek().at;
        bool any = false;
        while (!ends_list(peek())) {
            and_or();
            any = true;
            const token& t = peek();
            if (is_op(t, ";") || is_op(t, "&") || t.kind == token_kind::newline) {
                take();
                skip_newlines();
                continue;
            }
            break;
        }
        if (!any && !may_be_empty) construct(at, "an empty list of commands");
    }

    void and_or() {
        pipeline();
        while (is_op(peek(), "&&") || is_op(peek(), "||")) {
            take();
            skip_newlines();
            pipeline();
        }
    }

    // A stage after the first reads what the stages before it write, and
    // what they write may carry a value: no shell, nor anything that could
    // be one, may stand anywhere in it.
    void pipeline() {
        if (is_word(peek(), "!")) {
            take();
            if (is_word(peek(), "!")) construct(peek().at, "! twice");
        }
        long shells_before = shells_named_;
        for (bool first = true;; first = false) {
            const std::size_t at = peek().at;
            command();
            if (!first && shells_named_ > shells_before)
                unsafe(at, "a shell or a program that runs commands, reading from a pipe");
            if (!is_op(peek(), "|")) return;
            take();
            // Counted before the next stage's first word is read: it may hold
            // a $(...) that names one.
            shells_before = shells_named_;
            skip_newlines();
        }
    }

    void command() {
        const token& t = peek();
        if (t.kind == token_kind::op && t.op == "(") {
            const std::size_t at = t.at;
            if (ch(at + 1) == '(') construct(at, "((...))");
            take();
            deeper(at);
            const long shells_before = shells_named_;
            compound_list(false);
            if (!is_op(take(), ")")) construct(at, "a ( without its )");
            --depth_;
            redirections(shells_before);
            return;
        }
        if (t.kind == token_kind::word && is_plain(t.word)) {
            const std::string& w = t.word.text;
            if (w == "time") return timed();
            if (in_list(w, BASH_RESERVED)) construct(t.at, "bash's " + w);
            if (w == "{") return group("}", [&] {});
            if (w == "if") return group("fi", [&] { if_body(); });
            if (w == "while" || w == "until") return group("done", [&] { loop_body(); });
            if (w == "for") return group("done", [&] { for_body(); });
            if (w == "case") return group("esac", [&] { case_body(); });
            if (w == "!" || in_list(w, CLOSING_WORDS))
                construct(t.at, w + " where the shell cannot take it");
        }
        simple_command();
    }

    // bash times a whole pipeline, dash runs the program time with the
    // command as its words: the same commands, unless a compound command or
    // a ! follows, which dash's time cannot run.
    void timed() {
        const std::size_t at = peek().at;
        const std::size_t after = at + 4;
        std::size_t i = after;
        while (is_blank(ch(i))) ++i;
        const int next = ch(i);
        if (next == '(' || next == '{' || next == '!' || next == END || next == '\n' ||
            (next > 0 && std::strchr(";&|", next)))
            construct(at, "time before a compound command, a ! or nothing");
        simple_command();
    }

    // A compound command: its opening word, what the body reads, its closing
    // word, and redirections after it.
    template <class Body>
    void group(const char* closing, Body&& body) {
        const token opening = take();
        deeper(opening.at);
        const long shells_before = shells_named_;
        if (opening.word.text == "{") {
            compound_list(false);
        } else {
            body();
        }
        expect_word(closing);
        --depth_;
        redirections(shells_before);
    }

    void if_body() {
        compound_list(false);
        expect_word("then");
        compound_list(false);
        while (is_word(peek(), "elif")) {
            take();
            compound_list(false);
            expect_word("then");
            compound_list(false);
        }
        if (is_word(peek(), "else")) {
            take();
            compound_list(false);
        }
    }

    void loop_body() {
        compound_list(false);
        expect_word("do");
        compound_list(false);
    }

    void for_body() {
        const token name = take();
        if (name.kind != token_kind::word || !is_plain(name.word) || !is_name(name.word.text))
            construct(name.at, "for without a plain name");
        skip_newlines();
        shell_words list;
        if (is_word(peek(), "in")) {
            take();
            while (peek().kind == token_kind::word) list.push_back(take().word);
            const token end = take();
            if (!is_op(end, ";") && end.kind != token_kind::newline)
                construct(end.at, "for ... in without ; or a new line before do");
        } else if (is_op(peek(), ";")) {
            take();
        }
        refuse(check_for_list(name.word, list));
        skip_newlines();
        expect_word("do");
        compound_list(false);
    }

    void case_body() {
        const token subject = take();
        if (subject.kind != token_kind::word) construct(subject.at, "case without a word");
        skip_newlines();
        expect_word("in");
        skip_newlines();
        for (;;) {
            if (is_word(peek(), "esac")) return;
            if (is_op(peek(), "(")) take();
            for (;;) {
                const token pattern = take();
                if (pattern.kind != token_kind::word)
                    construct(pattern.at, "a case pattern missing");
                if (is_plain(pattern.word) && pattern.word.text == "esac")
                    construct(pattern.at, "esac as a case pattern");
                if (!is_op(peek(), "|")) break;
                take();
            }
            const token close = take();
            if (!is_op(close, ")")) construct(close.at, "a case pattern without its )");
            compound_list(true);
            if (is_word(peek(), "esac")) return;
            const token end = take();
            if (!is_op(end, ";;")) construct(end.at, "a case item without ;;");
            skip_newlines();
        }
    }

    static bool is_name(const std::string& text) {
        if (text.empty() || !is_name_start(static_cast<unsigned char>(text[0]))) return false;
        for (char c : text)
            if (!is_name_char(static_cast<unsigned char>(c))) return false;
        return true;
    }

    // The redirections after a compound command; one that feeds it from a
    // file a value may name refuses the line when a shell stands inside.
    void redirections(long shells_before) {
        bool input_from = false;
        const std::size_t at = peek().at;
        while (peek().kind == token_kind::op && is_redirection(peek().op))
            input_from = redirection(take()) || input_from;
        if (input_from && shells_named_ > shells_before)
            unsafe(at, "a shell that reads its commands from a file a value may name");
    }

    // True when the redirection feeds the command's input from a file a
    // value may name.
    bool redirection(const token& op) {
        if (op.op == "<<" || op.op == "<<-") construct(op.at, "a here-document (<<)");
        const token target = take();
        if (target.kind != token_kind::word) construct(op.at, "a redirection without its file");
        if (op.op == "<&" || op.op == ">&") {
            const shell_word& w = target.word;
            if (w.reference)
                stop(refusal_cause::place, target.at, w.first_reference,
                     "as the descriptor of " + op.op);
            const bool descriptor =
                is_plain(w) && !w.text.empty() &&
                (w.text == "-" || w.text.find_first_not_of("0123456789") == std::string::npos);
            if (!descriptor) construct(target.at, "bash's " + op.op + "FILE");
            return false;
        }
        refuse(check_redirection_target(target.word));
        return op.op[0] == '<' && may_name_values(target.word);
    }

    // Assignments and redirections, the name, its arguments and
    // redirections.
    void simple_command() {
        shell_words words;
        bool prefix = false;      // assignments or redirections before the name
        bool input_from = false;  // standard input from a file a value may name
        const std::size_t at = peek().at;
        for (;;) {
            const token& t = peek();
            if (t.kind == token_kind::op && is_redirection(t.op)) {
                input_from = redirection(take()) || input_from;
                if (words.empty()) prefix = true;
                continue;
            }
            if (t.kind == token_kind::op && t.op == "(") {
                if (words.size() == 1) construct(t.at, "a function definition");
                construct(t.at, "a ( where the shell cannot take it");
            }
            if (t.kind != token_kind::word) break;
            shell_word w = take().word;
            if (words.empty() && w.append) construct(w.at, "bash's += assignment");
            if (words.empty() && w.assignment > 0) {
                refuse(check_assignment(w));
                prefix = true;
                continue;
            }
            if (words.empty()) {
                if (w.array_start) construct(w.at, "bash's array element NAME[...]");
                if (prefix && is_plain(w) && in_list(w.text, RESERVED))
                    construct(w.at, w.text + " after an assignment or redirection");
            }
            words.push_back(std::move(w));
        }
        if (words.empty() && !prefix) construct(at, "text the shell cannot parse");
        if (commands_ && !words.empty()) commands_->push_back(words);
        refuse(check_simple_command(
            words, [](std::string_view code) { return analyse_shell_code(code); }));
        // A shell given a file a value names may read it as code, by any
        // descriptor (sh /dev/fd/3 3<FILE); exec with no command gives it
        // to the commands after it (exec 3<FILE; sh <&3).
        const bool keeps = keeps_redirections(words);
        const bool reads_code = keeps || names_a_shell(words);
        if (reads_code) ++shells_named_;
        if (input_from && reads_code)
            unsafe(at, keeps ? "exec, which keeps a file a value may name open for the commands "
                               "after it"
                             : "a shell that reads its commands from a file a value may name");
    }
};

}  // namespace

shell_analysis analyse_shell_text(std::string_view text) {
    if (text.find(REFERENCE_MARK) == std::string_view::npos) return shell_analysis{};
    return reader(text).read();
}

shell_analysis analyse_shell_code(std::string_view code) {
    return reader(code).read();
}

std::vector<shell_words> commands_of_line(std::string_view text) {
    std::vector<shell_words> simple;
    reader(text, &simple).read();
    std::vector<shell_words> out;
    for (const shell_words& words : simple)
        for (std::size_t at : commands_run_by(words))
            out.emplace_back(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
    return out;
}
