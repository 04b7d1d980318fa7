#include "optionsfile.h"

#include "core/scaninteger.h"
#include "textlines.h"

#include <cstdint>
#include <span>

namespace orvane {

namespace {

std::string_view withoutFinalLineFeed(std::string_view text) {
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return text;
}

void readOneInteger(std::string_view value, int& setting) {
    if (const auto scanned = scanInteger(value))
        setting = scanned->value;
}

void readDefault(std::string_view value, int& setting) {
    if (!value.empty() && value.front() == '%') {
        const auto percent = scanInteger(value, 1);
        if (percent && percent->value >= 1 && percent->value <= 100)
            setting = -percent->value;
        return;
    }
    // A plain negative number is taken too and means that many percent.
    const auto number = scanInteger(value);
    if (number && number->value != 0 && number->value <= 100)
        setting = number->value;
}

void readShownColumns(std::string_view value, ColumnTable& columnTable) {
    std::array<int, COLUMN_COUNT - 1> shown{};
    for (std::size_t k = 1; k < COLUMN_COUNT; ++k)
        shown[k - 1] = columnTable[k].shown;
    scanIntegerList(value, shown);
    for (std::size_t k = 1; k < COLUMN_COUNT; ++k)
        columnTable[k].shown = shown[k - 1];
}

void readColumnWidths(std::string_view value, ColumnTable& columnTable) {
    std::array<int, COLUMN_COUNT> widths{};
    for (std::size_t k = 0; k < COLUMN_COUNT; ++k)
        widths[k] = columnTable[k].width;
    scanIntegerList(value, widths);
    for (std::size_t k = 0; k < COLUMN_COUNT; ++k)
        columnTable[k].width = widths[k];
}

bool startsWith(std::string_view line, std::string_view key, std::string_view& value) {
    if (!line.starts_with(key))
        return false;
    value = line.substr(key.size());
    return true;
}

} // namespace

bool applyOptionLine(std::string_view line, Settings& settings, std::vector<std::string>& masks,
                     std::optional<WindowRect>* placement) {
    std::string_view value;
    if (startsWith(line, "HLPATH=", value)) {
        settings.HLPATH = withoutFinalLineFeed(value);
    } else if (startsWith(line, "FIND=", value)) {
        masks.emplace_back(withoutFinalLineFeed(value));
    } else if (startsWith(line, "COLUMNS=", value)) {
        readShownColumns(value, settings.columnTable);
    } else if (startsWith(line, "COLWIDTH=", value)) {
        readColumnWidths(value, settings.columnTable);
    } else if (startsWith(line, "WNDPOS=", value)) {
        scanIntegerList(value, settings.WNDPOS);
        // The window moves on every such line that has a size, even when its numbers
        // could not all be read; the stored ones are used then.
        if (placement && (settings.WNDPOS[2] != 0 || settings.WNDPOS[3] != 0))
            *placement = settings.WNDPOS;
    } else if (startsWith(line, "DEFAULT=", value)) {
        readDefault(value, settings.DEFAULT);
    } else if (startsWith(line, "CONFIRM=", value)) {
        readOneInteger(value, settings.CONFIRM);
    } else if (startsWith(line, "SHOWLOCAL=", value)) {
        readOneInteger(value, settings.SHOWLOCAL);
    } else if (startsWith(line, "ADDTOEND=", value)) {
        readOneInteger(value, settings.ADDTOEND);
    } else if (startsWith(line, "ANIMICONS=", value)) {
        readOneInteger(value, settings.ANIMICONS);
    } else if (startsWith(line, "QUITONCON=", value)) {
        readOneInteger(value, settings.QUITONCON);
    } else if (startsWith(line, "SERIALMODE=", value)) {
        readOneInteger(value, settings.SERIALMODE);
    } else if (startsWith(line, "REFRESHTIME=", value)) {
        readOneInteger(value, settings.REFRESHTIME);
    } else {
        return false;
    }
    return true;
}

OptionsFileContent readOptionsFile(std::string_view bytes, Settings& settings) {
    OptionsFileContent content;
    for (const std::string& line : readTextLines(bytes)) {
        if (line.starts_with("//"))
            continue;
        applyOptionLine(line, settings, content.masks, &content.windowPlacement);
    }
    return content;
}

std::string formatOptionsFile(const Settings& settings, const std::vector<std::string>& masks) {
    const auto number = [](int value) { return std::to_string(value); };
    const ColumnTable& columns = settings.columnTable;

    std::string text;
    text += "HLPATH=";
    text += cText(settings.HLPATH, HLPATH_MAX);
    text += "\n\n";
    text += "ADDTOEND=" + number(settings.ADDTOEND) + "\n";
    text += "COLUMNS=";
    for (std::size_t k = 1; k < COLUMN_COUNT; ++k)
        text += number(columns[k].shown) + (k + 1 < COLUMN_COUNT ? "," : "\n");
    text += "COLWIDTH=";
    for (std::size_t k = 0; k < COLUMN_COUNT; ++k)
        text += number(columns[k].width) + (k + 1 < COLUMN_COUNT ? "," : "\n");
    text += "CONFIRM=" + number(settings.CONFIRM) + "\n";
    if (settings.DEFAULT >= 0)
        text += "DEFAULT=" + number(settings.DEFAULT) + "\n";
    else // negated in 64 bits, so INT_MIN is written as its true percentage
        text += "DEFAULT=%" + std::to_string(-static_cast<std::int64_t>(settings.DEFAULT)) + "\n";
    text += "SERIALMODE=" + number(settings.SERIALMODE) + "\n";
    text += "REFRESHTIME=" + number(settings.REFRESHTIME) + "\n";
    text += "ANIMICONS=" + number(settings.ANIMICONS) + "\n";
    text += "SHOWLOCAL=" + number(settings.SHOWLOCAL) + "\n";
    text += "QUITONCON=" + number(settings.QUITONCON) + "\n";
    text += "WNDPOS=" + number(settings.WNDPOS[0]) + "," + number(settings.WNDPOS[1]) + "," +
            number(settings.WNDPOS[2]) + "," + number(settings.WNDPOS[3]) + "\n";
    text += "\n// Find masks\n";
    for (const std::string& mask : masks) {
        const std::string_view written = cText(mask, LIST_TEXT_MAX);
        if (written.empty())
            continue;
        text += "FIND=";
        text += written;
        text += "\n";
    }
    return toTextModeBytes(text);
}

} // namespace orvane
