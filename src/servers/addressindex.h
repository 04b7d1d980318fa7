#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane {

// Rows by server address, in one flat table: an address "a.b.c.d:port" is keyed by its
// six bytes, so finding a reply's rows costs no text hashing and the table no text
// copies. Other texts get a key of their own from a hash; the caller compares the
// texts of the rows found, as two texts may share a key ("127.0.0.1:1" and
// "127.000.0.1:1", or a hash's collision).
class AddressIndex {
public:
    static std::uint64_t keyOf(std::string_view address);

    void clear();
    // Adds `row` under `key`; rows are added in increasing order.
    void add(std::uint64_t key, int row);
    // True when `row` was added and no other row is under its key.
    bool alone(int row) const {
        return row >= 0 && std::size_t(row) < shared_.size() && shared_[std::size_t(row)] == 0;
    }
    // The rows under `key`, in order.
    template <typename Visit> void forEachRow(std::uint64_t key, Visit&& visit) const {
        for (int row = firstRow(key); row >= 0; row = next_[std::size_t(row)])
            visit(row);
    }

private:
    struct Slot {
        std::uint64_t key = 0; // 0: empty
        int first = -1;
        int last = -1;
    };
    int firstRow(std::uint64_t key) const;
    std::size_t slotOf(std::uint64_t key) const;
    void grow();

    std::vector<Slot> slots_;
    std::vector<int> next_; // by row: the next row under the same key, or -1
    // By row: 1 when another row is under its key. A row never added reads as sharing,
    // so `alone` is false for it.
    std::vector<std::uint8_t> shared_;
    std::size_t used_ = 0;
};

} // namespace orvane
