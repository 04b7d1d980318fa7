/*
 * Reassembles replies that servers send in several datagrams. Two layouts are handled: Half-Life,
 * with a 9-byte header and one byte holding the piece number and count as nibbles; and Source,
 * with separate count and number bytes, a size field that may be absent, and optional bzip2
 * compression. SplitReassembler::take keeps pending replies by sender and id, and drops stale and
 * duplicate pieces. After each new piece it checks whether all held pieces agree on a count in
 * either layout. Once every number is held, it strips the headers, joins the bytes in number
 * order, and decompresses a compressed Source reply, checked against the CRC32 computed here.
 */
#include "splitreplies.h"

#include <bzlib.h>

#include <algorithm>
#include <array>
#include <bitset>

namespace orvane {

namespace {

// The Half-Life header is a four-byte marker, the 32-bit id at offsets 4 to 7, and the
// number/count byte at offset 8.
constexpr std::size_t HALF_LIFE_HEADER = 9;
// The Source header has count at offset 8 and number at 9, followed by two more bytes that some
// senders leave out, which gives the 10-byte variant.
constexpr std::size_t SOURCE_HEADER = 12;
constexpr std::size_t SOURCE_HEADER_WITHOUT_SIZE = 10;
constexpr std::size_t HALF_LIFE_MAX_PIECES = 15; // what the count nibble can say
constexpr std::uint32_t COMPRESSED_ID = 0x80000000u;
// Before the compressed bytes: the decompressed size and its CRC32.
constexpr std::size_t COMPRESSED_LEAD = 8;
constexpr std::array<std::uint8_t, 3> BZIP2_MAGIC = {'B', 'Z', 'h'};

enum class Layout { HalfLife, Source };

using Piece = std::vector<std::uint8_t>;

std::uint32_t littleEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

struct Head {
    std::size_t number = 0;
    std::size_t count = 0;
};

// For Half-Life the high nibble is the number and the low nibble the count, so byte 0x13 is piece
// 1 of 3. A Source piece too short for its two bytes gets count 0, which agreedCount rejects.
Head headOf(Layout layout, const Piece& piece) {
    if (layout == Layout::HalfLife)
        return {std::size_t(piece[8] >> 4), std::size_t(piece[8] & 0x0F)};
    if (piece.size() < SOURCE_HEADER_WITHOUT_SIZE)
        return {};
    return {piece[9], piece[8]};
}

// The count all the pieces agree on in `layout`, each with a number of its own below it;
// 0 when they cannot be pieces of one reply in that layout.
std::size_t agreedCount(Layout layout, const std::vector<Piece>& pieces) {
    const std::size_t limit =
        layout == Layout::HalfLife ? HALF_LIFE_MAX_PIECES : SplitReassembler::MAX_PIECES;
    std::size_t count = 0;
    std::bitset<256> numbers;
    for (const Piece& piece : pieces) {
        const Head head = headOf(layout, piece);
        // With pieces 0/3 and 2/3 held, a further 2/3 that differs in its bytes, or any 1/4, makes
        // the layout fail.
        if (head.count == 0 || head.count > limit || head.number >= head.count ||
            (count != 0 && head.count != count) || numbers[head.number])
            return 0;
        count = head.count;
        numbers[head.number] = true;
    }
    // This is the agreed count, not the number of pieces held: take compares the two to tell
    // whether the reply is whole.
    return count;
}

bool holdsAt(std::span<const std::uint8_t> bytes, std::size_t at,
             std::span<const std::uint8_t> wanted) {
    return bytes.size() >= at + wanted.size() &&
           std::equal(wanted.begin(), wanted.end(), bytes.begin() + std::ptrdiff_t(at));
}

bool startsReplyAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    static constexpr std::array<std::uint8_t, 4> REPLY_PREFIX = {0xFF, 0xFF, 0xFF, 0xFF};
    return holdsAt(bytes, at, REPLY_PREFIX);
}

// Where the bytes of a Source piece start: the first piece shows whether the size field
// is there, by where the reply (or the compressed stream) begins.
std::size_t sourceHeaderSize(const Piece& first, bool compressed) {
    // A compressed stream starts with the bzip2 magic after the 8-byte lead. The magic at offset
    // 18 but not at 20 means there is no size field; anything else takes the 12-byte header.
    if (compressed)
        return holdsAt(first, SOURCE_HEADER_WITHOUT_SIZE + COMPRESSED_LEAD, BZIP2_MAGIC) &&
                       !holdsAt(first, SOURCE_HEADER + COMPRESSED_LEAD, BZIP2_MAGIC)
                   ? SOURCE_HEADER_WITHOUT_SIZE
                   : SOURCE_HEADER;
    // An uncompressed reply begins FF FF FF FF, so finding it at offset 10 but not at 12 picks the
    // short header.
    return startsReplyAt(first, SOURCE_HEADER_WITHOUT_SIZE) && !startsReplyAt(first, SOURCE_HEADER)
               ? SOURCE_HEADER_WITHOUT_SIZE
               : SOURCE_HEADER;
}

std::optional<Piece> decompress(std::span<const std::uint8_t> joined) {
    if (joined.size() < COMPRESSED_LEAD)
        return std::nullopt;
    const std::uint32_t size = littleEndian32(joined, 0);
    const std::uint32_t crc = littleEndian32(joined, 4);
    // The declared size bounds the buffer before it is allocated; zero or more than MAX_BYTES is
    // refused.
    if (size == 0 || size > SplitReassembler::MAX_BYTES)
        return std::nullopt;
    Piece whole(size);
    unsigned int produced = size;
    const std::span<const std::uint8_t> stream = joined.subspan(COMPRESSED_LEAD);
    // The library takes its input through a non-const pointer but only reads it.
    const int result =
        BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(whole.data()), &produced,
                                   const_cast<char*>(reinterpret_cast<const char*>(stream.data())),
                                   static_cast<unsigned int>(stream.size()), 0, 0);
    // The output must fill exactly the declared size and match the CRC32 from the lead. Any bzip2
    // error or mismatch drops the reply.
    if (result != BZ_OK || produced != size || crc32Of(whole) != crc)
        return std::nullopt;
    return whole;
}

std::optional<Piece> join(Layout layout, std::size_t count, const std::vector<Piece>& pieces,
                          std::uint32_t id) {
    // Numbers are distinct and below count, and as many pieces as count are held, so every slot is
    // filled.
    std::vector<const Piece*> ordered(count);
    for (const Piece& piece : pieces)
        ordered[headOf(layout, piece).number] = &piece;
    const bool compressed = layout == Layout::Source && (id & COMPRESSED_ID) != 0;
    const std::size_t header =
        layout == Layout::HalfLife ? HALF_LIFE_HEADER : sourceHeaderSize(*ordered[0], compressed);
    Piece whole;
    for (const Piece* piece : ordered) {
        // The size test comes first, so the subtraction after it never wraps. The COMPRESSED_LEAD
        // allowance leaves room for the size and CRC in front of a compressed stream.
        if (piece->size() < header ||
            whole.size() + piece->size() - header > SplitReassembler::MAX_BYTES + COMPRESSED_LEAD)
            return std::nullopt;
        whole.insert(whole.end(), piece->begin() + std::ptrdiff_t(header), piece->end());
    }
    if (compressed)
        return decompress(whole);
    // An uncompressed joined reply gets no lead allowance.
    if (whole.size() > SplitReassembler::MAX_BYTES)
        return std::nullopt;
    return whole;
}

// The reflected CRC-32 lookup table, built at compile time.
constexpr std::array<std::uint32_t, 256> CRC_TABLE = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

} // namespace

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
    // The CRC starts from all ones and is inverted at the end, so an empty span gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes)
        crc = CRC_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool isSplitPiece(std::span<const std::uint8_t> datagram) {
    // Either marker order is accepted. The layout is not taken from the marker but from which
    // header reading the pieces agree on.
    if (datagram.size() < HALF_LIFE_HEADER || datagram[1] != 0xFF || datagram[2] != 0xFF)
        return false;
    return (datagram[0] == 0xFE && datagram[3] == 0xFF) ||
           (datagram[0] == 0xFF && datagram[3] == 0xFE);
}

std::optional<std::vector<std::uint8_t>> SplitReassembler::take(const std::string& sender,
                                                                std::span<const std::uint8_t> piece,
                                                                std::uint32_t nowMs) {
    // Replies that did not complete in time go first.
    std::erase_if(pending_,
                  [&](const Pending& p) { return nowMs - p.firstMs > COMPLETE_WITHIN_MS; });
    if (!isSplitPiece(piece))
        return std::nullopt;
    const std::uint32_t id = littleEndian32(piece, 4);

    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Pending& p) { return p.id == id && p.sender == sender; });
    if (it == pending_.end()) {
        // The front entry, the earliest one made, is dropped to make room.
        if (pending_.size() >= MAX_PENDING)
            pending_.pop_front();
        Pending made;
        made.sender = sender;
        made.id = id;
        made.firstMs = nowMs;
        pending_.push_back(std::move(made));
        it = std::prev(pending_.end());
    }
    Pending& reply = *it;
    // The network may deliver a datagram twice.
    if (std::any_of(reply.pieces.begin(), reply.pieces.end(), [&](const Piece& held) {
            return std::equal(held.begin(), held.end(), piece.begin(), piece.end());
        }))
        return std::nullopt;
    // A reply that outgrows the piece or byte limit is dropped whole. The byte bound allows a full
    // Source header per piece on top of MAX_BYTES.
    if (reply.pieces.size() >= MAX_PIECES ||
        reply.bytes + piece.size() > MAX_BYTES + MAX_PIECES * SOURCE_HEADER) {
        pending_.erase(it);
        return std::nullopt;
    }
    reply.pieces.emplace_back(piece.begin(), piece.end());
    reply.bytes += piece.size();

    const std::size_t halfLife = agreedCount(Layout::HalfLife, reply.pieces);
    const std::size_t source = agreedCount(Layout::Source, reply.pieces);
    // Pieces that fit neither layout can never form a reply, so the pending reply is discarded.
    if (halfLife == 0 && source == 0) {
        pending_.erase(it);
        return std::nullopt;
    }
    const std::size_t held = reply.pieces.size();
    // Only a reply of one piece can be whole in both layouts: the Half-Life one starts
    // its bytes with the reply's FF FF FF FF where the Source one has its number, 0.
    std::optional<std::vector<std::uint8_t>> whole;
    // When one piece satisfies both layouts, the Half-Life reading wins only if its bytes after
    // offset 9 start with the reply marker.
    if (halfLife == held &&
        (source != held || startsReplyAt(reply.pieces.front(), HALF_LIFE_HEADER)))
        whole = join(Layout::HalfLife, halfLife, reply.pieces, id);
    else if (source == held)
        whole = join(Layout::Source, source, reply.pieces, id);
    else
        return std::nullopt;
    // The pending reply ends here whether join succeeded or not; a failed join returns nullopt.
    pending_.erase(it);
    return whole;
}

} // namespace orvane
