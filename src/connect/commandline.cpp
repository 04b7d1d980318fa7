#include "commandline.h"

namespace orvane {

std::vector<std::string> splitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            // Backslashes before a quote: each pair is one backslash, an odd one makes
            // the quote plain text. Elsewhere a backslash is itself (Windows paths).
            std::size_t run = 0;
            while (i + run < line.size() && line[i + run] == '\\')
                ++run;
            inWord = true;
            if (i + run < line.size() && line[i + run] == '"') {
                word.append(run / 2, '\\');
                if (run % 2 == 1) {
                    word.push_back('"');
                    i += run; // past the quote
                } else {
                    i += run - 1; // the quote is read next
                }
            } else {
                word.append(run, '\\');
                i += run - 1;
            }
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

std::vector<std::string> connectArguments(const std::string& address, const std::string* password) {
    if (password)
        return {"+password", *password, "+connect", address};
    return {"+connect", address};
}

} // namespace orvane
