#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane {

// A reply too long for one datagram comes in pieces. Every piece starts with the split
// mark and a 4-byte request id; joined in order, the pieces' bytes make the whole reply,
// which starts with FF FF FF FF as any other. The mark is -2 as a 32-bit little-endian
// number, so servers send FE FF FF FF; the same number written high byte first,
// FF FF FF FE, is taken too.
//
// The header goes on in one of two layouts:
// - Half-Life servers (those answering the Steam form too): one byte, the piece's number
//   in its high nibble and the count in its low nibble; the bytes follow (9-byte header).
// - Source servers: a count byte, a number byte and a 2-byte maximum piece size (12-byte
//   header); the oldest Source servers leave the size out (10 bytes). When the id's high
//   bit is set the joined bytes are bzip2-compressed, led by the size once decompressed
//   and the CRC32 of the decompressed reply, both 32-bit little-endian.
bool isSplitPiece(std::span<const std::uint8_t> datagram);

// Joins the pieces by sender and request id, whichever socket or query form they came
// on. A piece alone does not tell its layout (a Source piece 1 of 2 reads as a Half-Life
// piece 0 of 2), so the pieces are held as they came, and a reply is whole once its pieces
// agree, in one layout, on a count they all make up: in the Half-Life layout each piece
// has another number in the same byte, in the Source one they share the count byte.
// A piece that comes again with the same bytes is ignored; pieces that no layout can
// make one reply of drop it.
//
// Bounded: at most 64 pieces (15 in the Half-Life layout) and 64 KB a reply, decompressed
// too, a few seconds to complete, and a limit on the replies under way at once (the
// oldest go first); whatever does not fit is dropped, as is a compressed reply whose
// size or CRC does not match. One per receiving worker.
class SplitReassembler {
public:
    static constexpr std::size_t MAX_PIECES = 64;
    static constexpr std::size_t MAX_BYTES = 64 * 1024;
    static constexpr std::uint32_t COMPLETE_WITHIN_MS = 3000;
    static constexpr std::size_t MAX_PENDING = 64;

    // Takes a piece received at `nowMs`; returns the whole reply once its last piece came.
    std::optional<std::vector<std::uint8_t>>
    take(const std::string& sender, std::span<const std::uint8_t> piece, std::uint32_t nowMs);
    std::size_t pending() const { return pending_.size(); }

private:
    struct Pending {
        std::string sender;
        std::uint32_t id = 0;
        std::uint32_t firstMs = 0;
        std::size_t bytes = 0;
        std::vector<std::vector<std::uint8_t>> pieces; // as they came, headers included
    };
    std::deque<Pending> pending_;
};

// The CRC32 (the zip and PNG one) of `bytes`, which a compressed split reply carries.
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes);

} // namespace orvane
