/*
 * Builds the default Settings from OPTION_KEYS and checks at compile time that the table agrees
 * with Settings. A key must be distinct and free of '=', and its field and default must match its
 * form. The constructor then needs no runtime checks for its std::get calls.
 */
#include "settings.h"

namespace orvane {

namespace {

// Each key's field and default must be of the kind its form reads and writes.
constexpr bool fitsItsForm(const OptionKey& option) {
    const bool text = option.form == OptionForm::Text;
    // A Text key must have a text default; every other form must have an int default.
    if (text != std::holds_alternative<std::string_view>(option.initial))
        return false;
    switch (option.form) {
    case OptionForm::Text:
        return std::holds_alternative<std::string Settings::*>(option.field);
    case OptionForm::Integer:
    case OptionForm::AutoConnectDefault:
    case OptionForm::QueryDialect:
        return std::holds_alternative<int Settings::*>(option.field);
    case OptionForm::ShownColumns:
    case OptionForm::ColumnWidths:
        return std::holds_alternative<ColumnTable Settings::*>(option.field);
    case OptionForm::WindowRect:
        return std::holds_alternative<WindowRect Settings::*>(option.field);
    case OptionForm::ListSort:
        return std::holds_alternative<ListSort Settings::*>(option.field);
    }
    // Reached only for a form value outside the listed ones.
    return false;
}

// A key holds no '=' and appears once, so a line begins with one "KEY=" at most.
constexpr bool keysAreDistinct() {
    for (std::size_t i = 0; i < OPTION_KEYS.size(); ++i) {
        if (OPTION_KEYS[i].key.empty() || OPTION_KEYS[i].key.find('=') != std::string_view::npos)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (OPTION_KEYS[i].key == OPTION_KEYS[j].key)
                return false;
    }
    return true;
}

constexpr bool everyKeyFitsItsForm() {
    for (const OptionKey& option : OPTION_KEYS)
        if (!fitsItsForm(option))
            return false;
    return true;
}

// An edit to OPTION_KEYS that breaks either rule stops the build here.
static_assert(keysAreDistinct());
static_assert(everyKeyFitsItsForm());

} // namespace

Settings::Settings() {
    for (const OptionKey& option : OPTION_KEYS) {
        if (option.form == OptionForm::Text) {
            this->*std::get<std::string Settings::*>(option.field) =
                std::get<std::string_view>(option.initial);
            continue;
        }
        // A non-text default is one int, copied to every integer the key holds. COLUMNS sets
        // `shown` of columns 1..7 to 1, and COLWIDTH sets every `width` to 0, both in the same
        // columnTable.
        for (int* value : optionIntegers(option, *this))
            *value = std::get<int>(option.initial);
    }
}

void fixRefreshTime(Settings& settings) {
    // For example, 3 or -1 becomes 5, while 0 and 4 stay as they are.
    if (settings.refreshSeconds < 4 && settings.refreshSeconds != 0)
        settings.refreshSeconds = 5;
}

} // namespace orvane
