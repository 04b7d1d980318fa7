/*
 * Turns stored bytes into display text by trying each reading in turn: plain ASCII, then strict
 * UTF-8, then a byte-per-character Windows-1252 mapping that accepts any input. typedText goes the
 * other way, from typed text to UTF-8 bytes cut to a size.
 */
#include "displaytext.h"

#include <QStringDecoder>

#include <array>

namespace orvane {

namespace {

// Windows-1252 for 0x80..0x9F; the five unassigned bytes map to the same C1 controls
// as in Latin-1, so no byte is lost.
constexpr std::array<char16_t, 32> CP1252_HIGH = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte becomes exactly one character: only bytes 0x80..0x9F go through the table, and every
// other byte keeps its own value as the code point.
QString fromWindows1252(std::string_view bytes) {
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(CP1252_HIGH[b - 0x80]) : QChar(b));
    }
    return text;
}

bool isAscii(std::string_view bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

QString displayText(std::string_view bytes) {
    // ASCII reads the same in Latin-1 and UTF-8, so the decoder is skipped for it.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    // Any invalid sequence makes the whole text fall back to Windows-1252 rather than mixing the
    // two readings.
    if (!utf8.hasError())
        return text;
    return fromWindows1252(bytes);
}

std::string typedText(const QString& text, std::size_t maxBytes) {
    return cutText(text.toUtf8().toStdString(), maxBytes);
}

} // namespace orvane
