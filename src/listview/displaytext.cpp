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

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence a lead byte starts, 0 for any other byte.
std::size_t utf8SequenceLength(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

} // namespace

std::string cutText(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    // Find the start of a sequence running over the cut: at most three continuation bytes
    // back from the first byte that is dropped.
    std::size_t lead = cut;
    while (lead > 0 && cut - lead < 3 && isContinuationByte(text[lead]))
        --lead;
    const std::size_t length = utf8SequenceLength(text[lead]);
    if (lead < cut && length > 0 && lead + length > cut && lead + length <= text.size()) {
        bool whole = true;
        for (std::size_t i = lead + 1; i < lead + length; ++i)
            whole = whole && isContinuationByte(text[i]);
        if (whole)
            cut = lead;
    }
    text.resize(cut);
    return text;
}

QString displayText(std::string_view bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError())
        return text;
    return fromWindows1252(bytes);
}

std::string typedText(const QString& text, std::size_t maxBytes) {
    return cutText(text.toUtf8().toStdString(), maxBytes);
}

} // namespace orvane
