/*
 * The program's full title and its short name.
 */
#pragma once

namespace orvane {

inline constexpr const char* PROGRAM_TITLE = "Orvane v.1.55";
inline constexpr const char* PROGRAM_SHORT_NAME = "Orvane";

} // namespace orvane
