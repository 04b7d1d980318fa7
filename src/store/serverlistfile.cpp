/*
 * Reads and writes the server list file. readServerListFile takes each line from readTextLines. It
 * skips comments and short lines, and lets applyOptionLine apply any option line to the shared
 * settings and masks. It drops two ignored keys and turns every other line into a label and
 * address row. formatServerListFile goes the other way: a numeric label is written alone, any
 * other label as label=address, and toTextModeBytes then turns each LF into CR LF.
 */
#include "serverlistfile.h"

#include "core/address.h"
#include "core/serverentry.h"
#include "optionsfile.h"
#include "textlines.h"

namespace orvane {

namespace {

// Shorter lines, their line feed counted, cannot hold a server and are skipped.
constexpr std::size_t SERVER_LINE_MIN = 5;

std::string numericAddressOrEmpty(std::string_view text) {
    std::string address(text);
    return makeNumericAddress(address) ? address : std::string();
}

} // namespace

std::vector<ServerListRow> readServerListFile(std::string_view bytes, Settings& settings,
                                              std::vector<std::string>& masks) {
    std::vector<ServerListRow> rows;
    for (const std::string& line : readTextLines(bytes)) {
        // Lines keep their LF here, so a line needs at least four characters of text before its LF
        // to count.
        if (line.starts_with("//") || line.size() < SERVER_LINE_MIN)
            continue;
        // No placement pointer is passed, so a WNDPOS= line here only stores its numbers.
        if (applyOptionLine(line, settings, masks, nullptr))
            continue;
        if (line.starts_with("LOWTRAFFIC=") || line.starts_with("SHOWICONS="))
            continue;

        std::string_view text(line);
        // A piece of an overlong line split at 259 characters has no LF, so the trim is
        // conditional.
        if (text.back() == '\n')
            text.remove_suffix(1);
        if (text.starts_with("SERVER=")) {
            // A named line is resolved from its label, whatever the label looks like.
            text.remove_prefix(7);
            if (text != LOCAL_LABEL)
                rows.push_back({std::string(text), std::string()});
            continue;
        }
        if (text == LOCAL_LABEL)
            continue;
        if (const std::size_t equals = text.find('='); equals != std::string_view::npos)
            rows.push_back({std::string(text.substr(0, equals)),
                            numericAddressOrEmpty(text.substr(equals + 1))});
        else
            rows.push_back({std::string(text), numericAddressOrEmpty(text)});
    }
    return rows;
}

std::string formatServerListFile(const std::vector<ServerListRow>& rows) {
    std::string text;
    for (const ServerListRow& row : rows) {
        // The label is cut at its first NUL and after 255 characters before it is tested or
        // written.
        std::string label(cText(row.label, LIST_TEXT_MAX));
        if (label.empty() || label == LOCAL_LABEL)
            continue;
        // A numeric label carries its own address; it is stored in canonical form.
        if (makeNumericAddress(label)) {
            text += label;
        } else {
            text += label;
            text += '=';
            text += cText(row.address);
        }
        text += '\n';
    }
    return toTextModeBytes(text);
}

} // namespace orvane
