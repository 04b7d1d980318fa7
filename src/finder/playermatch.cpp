#include "playermatch.h"
#include "wildcard.h"

namespace orvane {

namespace {

// A mask is read with at most this many characters.
constexpr std::size_t MASK_READ_MAX = 255;

} // namespace

std::vector<PlayerFind> matchPlayers(const std::vector<ServerPlayers>& servers,
                                     const std::vector<std::string>& masks) {
    // Each mask folded and normalised once, not once a name: maskMatchesName's test.
    struct Mask {
        std::string folded;
        std::string pattern;
    };
    std::vector<Mask> folded;
    for (const std::string& mask : masks) {
        std::string text = mask.substr(0, MASK_READ_MAX);
        if (text.empty())
            continue;
        lowerAscii(text);
        std::string pattern = normaliseMask(text);
        folded.push_back({std::move(text), std::move(pattern)});
    }
    std::vector<PlayerFind> finds;
    if (folded.empty())
        return finds;
    std::string name;
    for (std::size_t server = 0; server < servers.size(); ++server) {
        for (const std::string& received : servers[server].names) {
            name = received;
            lowerAscii(name);
            for (const Mask& mask : folded)
                if (mask.folded == name || wildcardMatch(mask.pattern, name))
                    finds.push_back({received, mask.folded, int(server)});
        }
    }
    return finds;
}

} // namespace orvane
