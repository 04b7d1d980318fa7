/*
 * Opens one geolocation database and answers country queries for IPv4 addresses. open walks the
 * given folders in order and takes the first .mmdb file that libmaxminddb opens; within a folder,
 * country databases come before city ones. Only when none opens does it fall back to the legacy
 * GeoIP file. countryOf parses the dotted address and turns non-public ranges away before touching
 * the database. It caches each public address's answer, misses included, in known_. Database owns
 * whichever handle was opened and closes it when the lookup is destroyed.
 */
#include "countrylookup.h"

#include "core/address.h"

#include <GeoIP.h>
#include <maxminddb.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace orvane {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The .mmdb files of a folder that can name a country: country databases first, then
// city ones, each group in name order.
std::vector<std::filesystem::path> mmdbFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> country;
    std::vector<std::filesystem::path> city;
    // With an error code, a missing or unreadable folder yields no files instead of throwing.
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = lowerCase(item.path().filename().string());
        if (!name.ends_with(".mmdb") || !item.is_regular_file(error))
            continue;
        // The test runs on the lowered name, so "Some-Country.mmdb" lands in the country group; a
        // name with both words counts as country, and one with neither is skipped.
        if (name.find("country") != std::string::npos)
            country.push_back(item.path());
        else if (name.find("city") != std::string::npos)
            city.push_back(item.path());
    }
    // Paths of one folder compare by file name, so each group ends up in name order.
    std::sort(country.begin(), country.end());
    std::sort(city.begin(), city.end());
    country.insert(country.end(), city.begin(), city.end());
    return country;
}

std::string mmdbText(MMDB_entry_s& entry, const char* const* path) {
    MMDB_entry_data_s data{};
    // A missing key, absent data or a non-string value all give an empty text, which the
    // two-letter code check in lookUp then rejects.
    if (MMDB_aget_value(&entry, &data, path) != MMDB_SUCCESS || !data.has_data ||
        data.type != MMDB_DATA_TYPE_UTF8_STRING)
        return {};
    // The library's string is not NUL-terminated, so its length comes from data_size.
    return std::string(data.utf8_string, data.data_size);
}

} // namespace

struct CountryLookup::Database {
    std::optional<MMDB_s> mmdb;
    GeoIP* legacy = nullptr;

    ~Database() {
        // mmdb is engaged only after MMDB_open succeeded, so only a handle that opened is closed.
        if (mmdb)
            MMDB_close(&*mmdb);
        if (legacy)
            GeoIP_delete(legacy);
    }
};

bool isNonPublicAddress(std::uint32_t address) {
    const auto in = [address](std::uint32_t network, int bits) {
        // A width of 0 is special-cased because shifting a 32-bit value by 32 is undefined; a
        // width of 12 gives 0xFFF00000.
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
        return (address & mask) == network;
    };
    return in(0x00000000, 8) ||  // "this network"
           in(0x0A000000, 8) ||  // 10/8
           in(0x64400000, 10) || // 100.64/10, shared by carriers
           in(0x7F000000, 8) ||  // loopback
           in(0xA9FE0000, 16) || // link-local
           in(0xAC100000, 12) || // 172.16/12
           in(0xC0000000, 24) || // IETF protocol assignments
           in(0xC0000200, 24) || // documentation
           in(0xC0A80000, 16) || // 192.168/16
           in(0xC6120000, 15) || // benchmarking
           in(0xC6336400, 24) || // documentation
           in(0xCB007100, 24) || // documentation
           in(0xE0000000, 4) ||  // multicast
           in(0xF0000000, 4);    // reserved, broadcast
}

std::vector<std::filesystem::path>
CountryLookup::mmdbFolders(const std::filesystem::path& dataFolder) {
    return {dataFolder, "/var/lib/GeoIP", "/usr/share/GeoIP"};
}

std::filesystem::path CountryLookup::legacyDatabase() {
    return "/usr/share/GeoIP/GeoIP.dat";
}

CountryLookup::CountryLookup(std::unique_ptr<Database> database, std::filesystem::path file)
    : database_(std::move(database)), file_(std::move(file)) {}

CountryLookup::~CountryLookup() = default;

std::unique_ptr<CountryLookup>
CountryLookup::open(const std::vector<std::filesystem::path>& folders,
                    const std::filesystem::path& legacyFile) {
    for (const std::filesystem::path& folder : folders) {
        for (const std::filesystem::path& file : mmdbFilesIn(folder)) {
            auto database = std::make_unique<Database>();
            // The handle opens into a local and is copied into Database only on success, so the
            // destructor never closes a failed open.
            MMDB_s mmdb{};
            if (MMDB_open(file.c_str(), MMDB_MODE_MMAP, &mmdb) != MMDB_SUCCESS)
                continue;
            database->mmdb = mmdb;
            return std::unique_ptr<CountryLookup>(new CountryLookup(std::move(database), file));
        }
    }
    std::error_code error;
    // No .mmdb opened and no legacy file: the caller gets null.
    if (legacyFile.empty() || !std::filesystem::is_regular_file(legacyFile, error))
        return nullptr;
    GeoIP* legacy = GeoIP_open(legacyFile.c_str(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
    if (!legacy)
        return nullptr;
    // The library keeps the file open without close-on-exec: the game would inherit it.
    if (legacy->GeoIPDatabase)
        ::fcntl(::fileno(legacy->GeoIPDatabase), F_SETFD, FD_CLOEXEC);
    auto database = std::make_unique<Database>();
    database->legacy = legacy;
    return std::unique_ptr<CountryLookup>(new CountryLookup(std::move(database), legacyFile));
}

std::optional<Country> CountryLookup::countryOf(const std::string& address) {
    std::string host = address;
    splitHostPort(host);
    in_addr parsed{};
    if (inet_pton(AF_INET, host.c_str(), &parsed) != 1)
        return std::nullopt;
    const std::uint32_t number = ntohl(parsed.s_addr);
    // Non-public addresses return before the cache, so they never enter known_.
    if (isNonPublicAddress(number))
        return std::nullopt;
    if (const auto known = known_.find(number); known != known_.end())
        return known->second;
    // A miss is stored as nullopt too, so an unknown address is not searched again.
    return known_.emplace(number, lookUp(number)).first->second;
}

std::optional<Country> CountryLookup::lookUp(std::uint32_t address) const {
    if (database_->mmdb) {
        sockaddr_in socketAddress{};
        socketAddress.sin_family = AF_INET;
        // The MaxMind lookup takes a socket address, so the number goes back to network byte
        // order.
        socketAddress.sin_addr.s_addr = htonl(address);
        int error = MMDB_SUCCESS;
        MMDB_lookup_result_s result = MMDB_lookup_sockaddr(
            &*database_->mmdb, reinterpret_cast<const sockaddr*>(&socketAddress), &error);
        if (error != MMDB_SUCCESS || !result.found_entry)
            return std::nullopt;
        // A city database names the country the same way; an address without a country
        // of its own falls back to where its block is registered.
        for (const char* where : {"country", "registered_country"}) {
            const char* codePath[] = {where, "iso_code", nullptr};
            const char* namePath[] = {where, "names", "en", nullptr};
            std::string code = mmdbText(result.entry, codePath);
            // Only a two-letter code counts, and it is lowered; the name may still come back
            // empty.
            if (code.size() == 2)
                return Country{lowerCase(code), mmdbText(result.entry, namePath)};
        }
        return std::nullopt;
    }
    // Reached only when no .mmdb was opened, so open set the legacy handle.
    const int id = GeoIP_id_by_ipnum(database_->legacy, address);
    const char* code = id > 0 ? GeoIP_code_by_id(id) : nullptr;
    // An id of 0 and the code "--" are both taken as no country for the address.
    if (!code || std::strlen(code) != 2 || std::strcmp(code, "--") == 0)
        return std::nullopt;
    const char* name = GeoIP_country_name_by_id(database_->legacy, id);
    // A missing name becomes an empty text; the code alone still makes an answer.
    return Country{lowerCase(code), name ? name : ""};
}

} // namespace orvane
