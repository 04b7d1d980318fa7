#pragma once

#include <QObject>

#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

class ListView;

// The rows of the main server list by their address text, so a reply finds its rows
// without a walk over the whole list. Rebuilt on demand after the rows changed; address
// writers call `invalidate`, and a row found stale on use makes the index rebuild.
// UI thread only.
class AddressIndex : public QObject {
    Q_OBJECT
public:
    explicit AddressIndex(ListView& list);

    // The rows, in order, whose record's address is exactly `address`.
    std::vector<int> rowsWithAddress(const std::string& address);
    void invalidate() { stale_ = true; }
    // Rebuilds a stale index now, so the first reply does not wait for it.
    void prepare() {
        if (stale_)
            rebuild();
    }

private:
    void rebuild();
    bool holds(int row, const std::string& address) const;

    ListView& list_;
    std::unordered_map<std::string, std::vector<int>> rows_;
    bool stale_ = true;
};

} // namespace orvane
