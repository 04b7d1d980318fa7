#pragma once

#include "settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The game path field holds 259 characters, list texts (labels, masks) 255.
constexpr std::size_t HLPATH_MAX = 259;
constexpr std::size_t LIST_TEXT_MAX = 255;

struct OptionsFileContent {
    // The finder's masks from the FIND= lines, in file order, empty ones included.
    std::vector<std::string> masks;
    // Where the window was last placed by a WNDPOS= line whose right or bottom is not 0.
    // That can differ from the final WNDPOS: a later WNDPOS=0,0,0,0 stores zeros but
    // does not move the window back.
    std::optional<WindowRect> windowPlacement;
};

// Reads "options.ini" over `settings` (normally the defaults). A value that cannot be
// read leaves its setting as it was; QUERYDIALECT= is the exception, where any value but
// a known choice reads as QUERY_AUTOMATIC.
OptionsFileContent readOptionsFile(std::string_view bytes, Settings& settings);

// Applies one line, as readTextLines gives it, if it begins with an option key; returns
// false otherwise. A WNDPOS= line records a placement in `placement` when that is given;
// the server list file passes none, as there the line only stores its numbers.
bool applyOptionLine(std::string_view line, Settings& settings, std::vector<std::string>& masks,
                     std::optional<WindowRect>* placement);

// The bytes of "options.ini" for these settings and masks (CRLF line ends). Empty masks
// are left out. Keys written only when changed follow the masks.
std::string formatOptionsFile(const Settings& settings, const std::vector<std::string>& masks);

} // namespace orvane
