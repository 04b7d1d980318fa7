/*
 * Matches finder masks against player names. A mask is cut to 255 characters, and each wildcard
 * run that holds a '*' is squeezed to one '*'. A leftmost-first search then walks pattern and name
 * together: '?' takes exactly one character, and '*' tries every place where the literal after it
 * occurs. Failed (pattern offset, name offset) pairs are kept in a bit table that is allocated
 * only on the first failure, so a mask that never backtracks costs no table. Callers fold case
 * first with lowerAscii; maskMatchesName tries plain equality before it normalises the mask.
 */
#include "wildcard.h"

#include <vector>

namespace orvane {

namespace {

// Through maskMatchesName this also bounds the failure table at 256 rows of name length + 1 bits.
constexpr std::size_t MASK_MAX = 255;

bool isWildcard(char c) {
    return c == '*' || c == '?';
}

// The literal characters at the start of `text`, up to the next wildcard or the end.
std::string_view leadingLiteral(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && !isWildcard(text[end]))
        ++end;
    return text.substr(0, end);
}

} // namespace

void lowerAscii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
}

std::string normaliseMask(std::string_view mask) {
    mask = mask.substr(0, MASK_MAX);
    std::string result;
    std::size_t i = 0;
    while (i < mask.size()) {
        if (!isWildcard(mask[i])) {
            result.push_back(mask[i++]);
            continue;
        }
        const std::size_t runStart = i;
        bool hasStar = false;
        for (; i < mask.size() && isWildcard(mask[i]); ++i)
            hasStar = hasStar || mask[i] == '*';
        if (hasStar)
            result.push_back('*');
        else
            result.append(mask.substr(runStart, i - runStart));
    }
    return result;
}

namespace {

// The leftmost-first backtracking search. A '*' retries the rest of the pattern at every
// place its literal occurs; remembering which (pattern, name) suffix pairs already failed
// keeps a hostile name from making that search exponential, without changing its result.
class WildcardSearch {
public:
    WildcardSearch(std::string_view pattern, std::string_view name)
        : pattern_(pattern), name_(name) {}

    bool matches(std::size_t p, std::size_t n) {
        std::string_view pattern = pattern_.substr(p);
        std::string_view name = name_.substr(n);
        // An equal remainder matches at once, wildcards and all, since '*' and '?' can each stand
        // for themselves.
        if (pattern == name)
            return true;
        for (;;) {
            if (pattern.empty())
                return name.empty();
            if (pattern.front() == '*')
                return starMatches(pattern, name);
            std::size_t skipped = 0;
            if (pattern.front() == '?') {
                while (skipped < pattern.size() && pattern[skipped] == '?')
                    ++skipped;
                if (name.size() < skipped)
                    return false;
            }
            const std::string_view literal = leadingLiteral(pattern.substr(skipped));
            if (name.substr(skipped, literal.size()) != literal)
                return false;
            // Both views advance past the run and its literal by the same amount, so they stay
            // aligned for the next round.
            pattern.remove_prefix(skipped + literal.size());
            name.remove_prefix(skipped + literal.size());
            if (pattern == name)
                return true;
        }
    }

private:
    bool starMatches(std::string_view pattern, std::string_view name) {
        // A trailing '*' takes whatever is left, the empty rest included.
        if (pattern.size() == 1)
            return true;
        const std::string_view literal = leadingLiteral(pattern.substr(1));
        // rest and next are offsets into the whole pattern and name, so one table serves every
        // suffix being searched.
        const std::size_t rest = offsetIn(pattern_, pattern) + 1 + literal.size();
        const std::size_t nameStart = offsetIn(name_, name);
        // Each start of the literal is tried, leftmost first, with the '*' taking the m characters
        // before it; the first success ends the search.
        for (std::size_t m = 0; m < name.size(); ++m) {
            if (name.substr(m, literal.size()) != literal)
                continue;
            const std::size_t next = nameStart + m + literal.size();
            // A pair that failed on another branch would fail again, so it is skipped.
            if (knownToFail(rest, next))
                continue;
            if (matches(rest, next))
                return true;
            rememberFailure(rest, next);
        }
        return false;
    }

    static std::size_t offsetIn(std::string_view whole, std::string_view suffix) {
        return whole.size() - suffix.size();
    }

    // Row-major: one row per pattern offset, with name_.size() + 1 columns so that the end of the
    // name is a valid n.
    std::size_t slot(std::size_t p, std::size_t n) const { return p * (name_.size() + 1) + n; }

    bool knownToFail(std::size_t p, std::size_t n) const {
        // An empty table means nothing has failed yet.
        return !failed_.empty() && failed_[slot(p, n)];
    }

    void rememberFailure(std::size_t p, std::size_t n) {
        if (failed_.empty())
            failed_.assign((pattern_.size() + 1) * (name_.size() + 1), false);
        failed_[slot(p, n)] = true;
    }

    std::string_view pattern_;
    std::string_view name_;
    std::vector<bool> failed_;
};

} // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    return WildcardSearch(pattern, name).matches(0, 0);
}

bool maskMatchesName(std::string_view mask, std::string_view name) {
    return mask == name || wildcardMatch(normaliseMask(mask), name);
}

} // namespace orvane
