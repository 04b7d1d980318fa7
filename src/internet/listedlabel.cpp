#include "listedlabel.h"

#include "core/address.h"
#include "core/serverentry.h"
#include "core/textcut.h"

namespace orvane {

namespace {

// A label lives in a 64-character field.
constexpr std::size_t LABEL_MAX = 63;

} // namespace

std::string labelOfListedServer(const std::string& name, const std::string& address) {
    std::string label;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            label += ' ';
        else if (c == '=')
            label += '-';
        else
            label += c;
    }
    const std::size_t start = label.find_first_not_of("/ ");
    label = start == std::string::npos ? std::string() : label.substr(start);
    label = cutText(std::move(label), LABEL_MAX);
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    // A name written as an address would be stored as that address, not the server's.
    std::string numeric = label;
    if (label.empty() || label == LOCAL_LABEL || makeNumericAddress(numeric))
        return address;
    return label;
}

} // namespace orvane
