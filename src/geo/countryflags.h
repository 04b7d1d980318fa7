#pragma once

#include "countrylookup.h"

#include <QPixmap>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

namespace orvane {

// The flags of the servers' countries as the main list draws them: Debian's
// famfamfam-flag-png pictures, drawn at the height of a row. Each address is looked up
// and each flag drawn once; a paint only finds them again. UI thread only.
class CountryFlags {
public:
    // Where the packaged flags are.
    static std::filesystem::path pictureFolder();

    CountryFlags(std::unique_ptr<CountryLookup> lookup, std::filesystem::path pictures);

    // The height the flags are drawn at, in pixels; a change draws them again.
    void setHeight(int pixels);
    int height() const { return height_; }

    // The flag of the server at `address`, or a null picture: no country, or no picture
    // of it.
    const QPixmap& flagOf(const std::string& address);
    // The name of the server's country, or an empty text.
    const QString& countryNameOf(const std::string& address);

    const CountryLookup& lookup() const { return *lookup_; }

private:
    struct Shown {
        QPixmap flag;
        QString name;
    };
    const Shown& shownFor(const std::string& address);
    QPixmap drawFlag(const std::string& code) const;

    std::unique_ptr<CountryLookup> lookup_;
    std::filesystem::path pictures_;
    int height_ = 16;
    std::unordered_map<std::string, Shown> byAddress_;
    std::unordered_map<std::string, QPixmap> byCountry_;
};

} // namespace orvane
