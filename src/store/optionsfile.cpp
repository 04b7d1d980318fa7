/*
 * Reads and writes the options file, a text of KEY=value lines. Each setting is described by an
 * entry in OPTION_KEYS that gives its key, form, initial value and a member pointer into Settings.
 * readOption and writeOption dispatch on the form and reach the field through that pointer. FIND
 * lines are gathered separately as find masks. formatOptionsFile writes the options that are
 * always written, then the masks, then the options that are written only when they differ from
 * their initial value.
 */
#include "optionsfile.h"

#include "core/scaninteger.h"
#include "textlines.h"

#include <cstdint>

namespace orvane {

namespace {

std::string_view withoutFinalLineFeed(std::string_view text) {
    // Only one line feed at the very end is removed.
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return text;
}

void readOneInteger(std::string_view value, int& setting) {
    // An unreadable value leaves the setting as it was.
    if (const auto scanned = scanInteger(value))
        setting = scanned->value;
}

void readDefault(std::string_view value, int& setting) {
    // "%N" with N from 1 to 100 is stored as -N, so "%25" gives -25; "%0" or "%150" leaves the
    // setting unchanged.
    if (!value.empty() && value.front() == '%') {
        const auto percent = scanInteger(value, 1);
        if (percent && percent->value >= 1 && percent->value <= 100)
            setting = -percent->value;
        return;
    }
    // A plain negative number is taken too and means that many percent.
    const auto number = scanInteger(value);
    // "0" and "250" are refused and leave the setting unchanged; "-30" is stored as -30.
    if (number && number->value != 0 && number->value <= 100)
        setting = number->value;
}

void readQueryDialect(std::string_view value, int& setting) {
    const auto scanned = scanInteger(value);
    const bool known =
        scanned && (scanned->value == QUERY_LEGACY_ONLY || scanned->value == QUERY_STEAM_ONLY);
    // Unlike the plain integer form, an unknown or unreadable value resets the setting to
    // automatic.
    setting = known ? scanned->value : QUERY_AUTOMATIC;
}

// A column the list has and a direction; anything else leaves the list in its own order.
void readListSort(std::string_view value, ListSort& sort) {
    // Both members start at -1, so a missing member fails the test: "3,1" gives {3,1}, while "3,2"
    // and "9,0" (column 9 is not below COLUMN_COUNT, which is 8) leave the list unsorted.
    ListSort read{-1, -1};
    scanIntegerList(value, read);
    const bool known = read[0] >= 0 && read[0] < COLUMN_COUNT && (read[1] == 0 || read[1] == 1);
    sort = known ? read : ListSort{-1, -1};
}

// Lists are read over the values they hold, so members after an unreadable value keep
// theirs.
void readIntegerList(std::string_view value, const std::vector<int*>& integers) {
    std::vector<int> values;
    for (const int* integer : integers)
        values.push_back(*integer);
    scanIntegerList(value, values);
    for (std::size_t i = 0; i < integers.size(); ++i)
        *integers[i] = values[i];
}

void readOption(const OptionKey& option, std::string_view value, Settings& settings,
                std::optional<WindowRect>* placement) {
    switch (option.form) {
    case OptionForm::Text:
        settings.*std::get<std::string Settings::*>(option.field) = withoutFinalLineFeed(value);
        break;
    case OptionForm::Integer:
        readOneInteger(value, settings.*std::get<int Settings::*>(option.field));
        break;
    case OptionForm::AutoConnectDefault:
        readDefault(value, settings.*std::get<int Settings::*>(option.field));
        break;
    case OptionForm::QueryDialect:
        readQueryDialect(value, settings.*std::get<int Settings::*>(option.field));
        break;
    case OptionForm::ShownColumns:
    case OptionForm::ColumnWidths:
        readIntegerList(value, optionIntegers(option, settings));
        break;
    case OptionForm::ListSort:
        readListSort(value, settings.*std::get<ListSort Settings::*>(option.field));
        break;
    case OptionForm::WindowRect: {
        WindowRect& rect = settings.*std::get<WindowRect Settings::*>(option.field);
        scanIntegerList(value, rect);
        // The window moves on every such line that has a size, even when its numbers
        // could not all be read; the stored ones are used then.
        if (placement && (rect[2] != 0 || rect[3] != 0))
            *placement = rect;
        break;
    }
    }
}

void writeOption(const OptionKey& option, const Settings& settings, std::string& text) {
    text += option.key;
    text += '=';
    switch (option.form) {
    case OptionForm::Text:
        text += cText(settings.*std::get<std::string Settings::*>(option.field), HLPATH_MAX);
        break;
    case OptionForm::AutoConnectDefault:
        // A negative target comes back as a percentage, -25 as "%25", which reads back as -25.
        if (const int target = settings.*std::get<int Settings::*>(option.field); target < 0)
            // negated in 64 bits, so INT_MIN is written as its true percentage
            text += "%" + std::to_string(-static_cast<std::int64_t>(target));
        else
            text += std::to_string(target);
        break;
    case OptionForm::Integer:
    case OptionForm::QueryDialect:
    case OptionForm::ShownColumns:
    case OptionForm::ColumnWidths:
    case OptionForm::WindowRect:
    case OptionForm::ListSort: {
        // The integers are comma-separated with nothing before the first, as in "3,1".
        const char* separator = "";
        for (const int* integer : optionIntegers(option, settings)) {
            text += separator;
            text += std::to_string(*integer);
            separator = ",";
        }
        break;
    }
    }
    text += option.blankLineAfter ? "\n\n" : "\n";
}

bool holdsItsDefault(const OptionKey& option, const Settings& settings) {
    // A list option counts as default only when every one of its integers equals the single
    // initial value.
    if (option.form == OptionForm::Text)
        return settings.*std::get<std::string Settings::*>(option.field) ==
               std::get<std::string_view>(option.initial);
    for (const int* integer : optionIntegers(option, settings))
        if (*integer != std::get<int>(option.initial))
            return false;
    return true;
}

// The value of a line that begins with "KEY=".
std::optional<std::string_view> valueAfterKey(std::string_view line, std::string_view key) {
    // The key must be followed directly by '=', so "FINDX=1" is no mask line; "KEY=" alone is
    // accepted with an empty value.
    if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != '=')
        return std::nullopt;
    return line.substr(key.size() + 1);
}

constexpr std::string_view MASK_KEY = "FIND";

// FIND lines are tested before any setting, so a setting named FIND could never be read; this
// compile-time check rules that out.
constexpr bool noSettingIsAMask() {
    for (const OptionKey& option : OPTION_KEYS)
        if (option.key == MASK_KEY)
            return false;
    return true;
}
static_assert(noSettingIsAMask());

} // namespace

bool applyOptionLine(std::string_view line, Settings& settings, std::vector<std::string>& masks,
                     std::optional<WindowRect>* placement) {
    // Each FIND line adds one mask, and repeated masks are all kept.
    if (const auto mask = valueAfterKey(line, MASK_KEY)) {
        masks.emplace_back(withoutFinalLineFeed(*mask));
        return true;
    }
    // Keys are distinct and hold no '=', so at most one fits and the order of the tries
    // cannot change what a line sets.
    for (const OptionKey& option : OPTION_KEYS) {
        if (const auto value = valueAfterKey(line, option.key)) {
            readOption(option, *value, settings, placement);
            return true;
        }
    }
    // An unknown line sets nothing; readOptionsFile ignores the result.
    return false;
}

OptionsFileContent readOptionsFile(std::string_view bytes, Settings& settings) {
    OptionsFileContent content;
    for (const std::string& line : readTextLines(bytes)) {
        // Comment lines are skipped only here; applyOptionLine itself does not test for them.
        if (line.starts_with("//"))
            continue;
        applyOptionLine(line, settings, content.masks, &content.windowPlacement);
    }
    return content;
}

std::string formatOptionsFile(const Settings& settings, const std::vector<std::string>& masks) {
    std::string text;
    // Options are written in the order of OPTION_KEYS.
    for (const OptionKey& option : OPTION_KEYS)
        if (!option.writtenOnlyWhenChanged)
            writeOption(option, settings, text);
    text += "\n// Find masks\n";
    for (const std::string& mask : masks) {
        const std::string_view written = cText(mask, LIST_TEXT_MAX);
        // A mask whose written form is empty produces no "FIND=" line.
        if (written.empty())
            continue;
        text += MASK_KEY;
        text += '=';
        text += written;
        text += "\n";
    }
    // Options written only when changed come after the masks.
    for (const OptionKey& option : OPTION_KEYS)
        if (option.writtenOnlyWhenChanged && !holdsItsDefault(option, settings))
            writeOption(option, settings, text);
    return toTextModeBytes(text);
}

} // namespace orvane
