#pragma once

#include "core/textcut.h"

#include <QString>

#include <string>
#include <string_view>

namespace orvane {

// Texts from servers, files and the user are kept as bytes. To show them: UTF-8 when
// the bytes are valid UTF-8, else Windows-1252, which old servers commonly send.
QString displayText(std::string_view bytes);

// A typed text as bytes (UTF-8), cut to at most `maxBytes` without splitting a character.
std::string typedText(const QString& text, std::size_t maxBytes);

} // namespace orvane
