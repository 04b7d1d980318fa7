/*
 * Parses KeyValues text into a tree of KeyValue entries in a single recursive-descent pass.
 * KeyValuesReader keeps one cursor, a running entry count across all depths and the first problem
 * found. readEntries takes keys token by token and hands each to readValue, which takes a text or
 * recurses into readEntries for a block. The tokenizer reports lexical errors by recording a
 * problem and returning End, so callers test the problem before trusting the token. On any error,
 * read() drops the partial tree and turns the problem's offset into a line number. findEntry and
 * KeyValue::child look keys up without regard to ASCII case.
 */
#include "keyvalues.h"

#include <algorithm>
#include <utility>

namespace orvane {

namespace {

char foldAscii(char c) {
    // Only A to Z are folded; every other byte, UTF-8 included, must match exactly.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The character a backslash and `c` stand for in quoted text; NUL where the backslash
// stands for itself.
char escapedCharacter(char c) {
    switch (c) {
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case '"':
    case '\\':
        return c;
    default:
        // NUL marks an unknown escape, so in `"a\qb"` the backslash is kept and the text reads
        // a\qb, while `"\n"` becomes a line feed.
        return '\0';
    }
}

// One pass over the text. Blocks are read by recursion, at most KEYVALUES_MAX_DEPTH deep.
class KeyValuesReader {
public:
    explicit KeyValuesReader(std::string_view text) : text_(text) {}

    KeyValuesRead read() {
        KeyValuesRead result;
        // Checked before any parsing; with the 4 MiB bound the message reads "larger than 4 MiB".
        if (text_.size() > KEYVALUES_MAX_BYTES) {
            result.error = "the file is larger than " +
                           std::to_string(KEYVALUES_MAX_BYTES / (1024 * 1024)) + " MiB";
            return result;
        }
        // A leading UTF-8 byte order mark is skipped so it is not read as part of the first key.
        if (text_.starts_with("\xEF\xBB\xBF"))
            at_ = 3;
        if (!readEntries(result.entries, 0)) {
            // No partial tree is returned together with an error.
            result.entries.clear();
            result.error = "line " + std::to_string(lineOf(problemAt_)) + ": " + problem_;
        }
        return result;
    }

private:
    enum class Token { End, Text, Open, Close, Condition };

    // The entries up to the end of the text (the top level) or up to the closing brace
    // of the block that is open.
    bool readEntries(std::vector<KeyValue>& into, int depth) {
        // For a block this is just past its '{', so an unclosed block is reported at the line
        // where it opened.
        const std::size_t opened = at_;
        while (true) {
            std::string key;
            const std::size_t keyAt = nextTokenStart();
            const Token token = next(key);
            // A lexical error arrives as End with problem_ set, so the problem is tested before
            // the token.
            if (!problem_.empty())
                return false;
            if (token == Token::End)
                return depth == 0 || fail(opened, "a block is not closed");
            if (token == Token::Close) {
                if (depth == 0)
                    return fail(keyAt, "a closing brace has no block to close");
                return true;
            }
            // An Open or a Condition where a key belongs.
            if (token != Token::Text)
                return fail(keyAt, "an entry has no name");
            // The count covers texts and blocks at every depth together, not per block.
            if (++entries_ > KEYVALUES_MAX_ENTRIES)
                return fail(keyAt, "the file has more than " +
                                       std::to_string(KEYVALUES_MAX_ENTRIES) + " entries");
            KeyValue entry;
            entry.key = std::move(key);
            if (!readValue(entry, depth, keyAt))
                return false;
            into.push_back(std::move(entry));
        }
    }

    // What follows a key: a text, or a block; a condition may stand before either and
    // after a text.
    bool readValue(KeyValue& entry, int depth, std::size_t keyAt) {
        std::string value;
        Token token = next(value);
        // One condition may stand before the value; it is read and dropped.
        if (token == Token::Condition)
            token = next(value);
        if (!problem_.empty())
            return false;
        if (token == Token::Text) {
            entry.value = std::move(value);
            skipCondition();
            return problem_.empty();
        }
        if (token != Token::Open)
            return fail(keyAt, "an entry has no value");
        // Checked before recursing, so the call depth stays bounded at KEYVALUES_MAX_DEPTH.
        if (depth + 1 > KEYVALUES_MAX_DEPTH)
            return fail(keyAt, "blocks are nested more than " +
                                   std::to_string(KEYVALUES_MAX_DEPTH) + " deep");
        entry.isBlock = true;
        return readEntries(entry.children, depth + 1);
    }

    void skipCondition() {
        skipBlanksAndComments();
        // Only a '[' is consumed here; anything else is left as the next key.
        if (at_ < text_.size() && text_[at_] == '[') {
            std::string ignored;
            next(ignored);
        }
    }

    void skipBlanksAndComments() {
        while (at_ < text_.size()) {
            if (isBlank(text_[at_])) {
                ++at_;
            } else if (text_.substr(at_).starts_with("//")) {
                const std::size_t end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else {
                return;
            }
        }
    }

    std::size_t nextTokenStart() {
        skipBlanksAndComments();
        return at_;
    }

    // Reads one token; a text's or a condition's characters go to `text`.
    Token next(std::string& text) {
        skipBlanksAndComments();
        if (at_ >= text_.size())
            return Token::End;
        const std::size_t start = at_;
        switch (text_[at_]) {
        case '{':
            ++at_;
            return Token::Open;
        case '}':
            ++at_;
            return Token::Close;
        case '[': {
            // A condition ends at the first ']' and knows no escapes.
            const std::size_t end = text_.find(']', at_);
            if (end == std::string_view::npos) {
                fail(start, "a condition in brackets is not closed");
                return Token::End;
            }
            text.assign(text_.substr(at_ + 1, end - at_ - 1));
            at_ = end + 1;
            return Token::Condition;
        }
        case '"':
            return readQuoted(text, start);
        default:
            // A bare word stops only at a blank, a quote or a brace, so `key{` splits into a text
            // and an Open, while "a//b" stays one word.
            while (at_ < text_.size() && !isBlank(text_[at_]) && text_[at_] != '"' &&
                   text_[at_] != '{' && text_[at_] != '}')
                text.push_back(text_[at_++]);
            return Token::Text;
        }
    }

    Token readQuoted(std::string& text, std::size_t start) {
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"')
                return Token::Text;
            // A backslash as the last byte is kept as text, and the loop then ends unclosed.
            if (c == '\\' && at_ < text_.size()) {
                if (const char meant = escapedCharacter(text_[at_]); meant != '\0') {
                    text.push_back(meant);
                    ++at_;
                    continue;
                }
            }
            text.push_back(c);
        }
        fail(start, "a quoted text is not closed");
        return Token::End;
    }

    bool fail(std::size_t at, std::string problem) {
        // Only the first problem is kept; later calls as the recursion unwinds cannot replace it.
        if (problem_.empty()) {
            problem_ = std::move(problem);
            problemAt_ = at;
        }
        return false;
    }

    std::size_t lineOf(std::size_t at) const {
        const std::string_view before = text_.substr(0, std::min(at, text_.size()));
        return 1 + std::size_t(std::count(before.begin(), before.end(), '\n'));
    }

    const std::string_view text_;
    std::size_t at_ = 0;
    std::size_t entries_ = 0;
    std::string problem_;
    std::size_t problemAt_ = 0;
};

} // namespace

const KeyValue* findEntry(const std::vector<KeyValue>& entries, std::string_view key) {
    // A linear search: with duplicate keys the first in file order wins, and the two keys must be
    // the same length.
    for (const KeyValue& entry : entries)
        if (std::equal(entry.key.begin(), entry.key.end(), key.begin(), key.end(),
                       [](char a, char b) { return foldAscii(a) == foldAscii(b); }))
            return &entry;
    return nullptr;
}

const KeyValue* KeyValue::child(std::string_view key) const {
    return findEntry(children, key);
}

KeyValuesRead readKeyValues(std::string_view text) {
    return KeyValuesReader(text).read();
}

} // namespace orvane
