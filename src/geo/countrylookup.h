#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

// A country as a database names it: its ISO 3166 code in lower case ("de") and its
// English name.
struct Country {
    std::string code;
    std::string name;

    friend bool operator==(const Country&, const Country&) = default;
};

// The country of a server's address, from a country database on disk: a MaxMind DB file
// (.mmdb: GeoLite2 or DB-IP lite) read by libmaxminddb when one is found, otherwise the
// legacy GeoIP database (Debian's geoip-database) read by libGeoIP. Each address is
// looked up once; later calls answer from what the first one found. Plain C++, UI
// thread only.
class CountryLookup {
public:
    // Where the databases are looked for by default: .mmdb files in the program's folder,
    // /var/lib/GeoIP and /usr/share/GeoIP, in that order, then the legacy database.
    static std::vector<std::filesystem::path> mmdbFolders(const std::filesystem::path& dataFolder);
    static std::filesystem::path legacyDatabase();

    // The first database that opens: a country (or else a city) .mmdb in the folders, in
    // their order, else the legacy file. Null when none does.
    static std::unique_ptr<CountryLookup> open(const std::vector<std::filesystem::path>& folders,
                                               const std::filesystem::path& legacyFile);
    ~CountryLookup();
    CountryLookup(const CountryLookup&) = delete;
    CountryLookup& operator=(const CountryLookup&) = delete;

    // The file the answers come from.
    const std::filesystem::path& file() const { return file_; }

    // The country of a dotted IPv4 address, with or without a port. None for a private,
    // loopback, link-local, shared, multicast or reserved address, for one the database
    // does not know, and for text that is no such address.
    std::optional<Country> countryOf(const std::string& address);

private:
    struct Database;
    explicit CountryLookup(std::unique_ptr<Database> database, std::filesystem::path file);
    std::optional<Country> lookUp(std::uint32_t address) const;

    std::unique_ptr<Database> database_;
    std::filesystem::path file_;
    // Each address's answer, by its 32-bit number.
    std::unordered_map<std::uint32_t, std::optional<Country>> known_;
};

// Whether an address (host byte order) belongs to no country: private, loopback,
// link-local, shared (100.64/10), multicast, reserved, "this network" or broadcast.
bool isNonPublicAddress(std::uint32_t address);

} // namespace orvane
