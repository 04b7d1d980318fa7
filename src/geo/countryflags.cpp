/*
 * Gives each server address its country name and a flag picture scaled to the current row height.
 * Two caches do the work: one maps each address to its name and picture, so the lookup is asked
 * once per address. The other maps each country code to its scaled picture, so each flag file is
 * read once per height. setHeight empties both, so the next flagOf or countryNameOf draws at the
 * new size.
 */
#include "countryflags.h"

#include <QImage>

#include <cctype>

namespace orvane {

std::filesystem::path CountryFlags::pictureFolder() {
    return "/usr/share/flags/countries/16x11";
}

CountryFlags::CountryFlags(std::unique_ptr<CountryLookup> lookup, std::filesystem::path pictures)
    : lookup_(std::move(lookup)), pictures_(std::move(pictures)) {}

void CountryFlags::setHeight(int pixels) {
    // A non-positive height is ignored, and an unchanged one keeps both caches.
    if (pixels == height_ || pixels <= 0)
        return;
    height_ = pixels;
    byAddress_.clear();
    byCountry_.clear();
}

const QPixmap& CountryFlags::flagOf(const std::string& address) {
    return shownFor(address).flag;
}

const QString& CountryFlags::countryNameOf(const std::string& address) {
    return shownFor(address).name;
}

const CountryFlags::Shown& CountryFlags::shownFor(const std::string& address) {
    if (const auto found = byAddress_.find(address); found != byAddress_.end())
        return found->second;
    Shown shown;
    // An address with no country is cached as well, with a null flag and an empty name, so it is
    // not looked up again.
    if (const std::optional<Country> country = lookup_->countryOf(address)) {
        shown.name = QString::fromStdString(country->name);
        auto picture = byCountry_.find(country->code);
        if (picture == byCountry_.end())
            picture = byCountry_.emplace(country->code, drawFlag(country->code)).first;
        shown.flag = picture->second;
    }
    // The returned reference stays valid until setHeight clears the map, since inserting into an
    // unordered_map never moves its elements.
    return byAddress_.emplace(address, std::move(shown)).first->second;
}

// Only the two letters of a country code name a file: nothing read from a database can
// reach another path.
QPixmap CountryFlags::drawFlag(const std::string& code) const {
    if (code.size() != 2 || !std::isalpha(static_cast<unsigned char>(code[0])) ||
        !std::isalpha(static_cast<unsigned char>(code[1])))
        return {};
    const QImage image(QString::fromStdString((pictures_ / (code + ".png")).string()));
    if (image.isNull())
        return {};
    // scaledToHeight keeps the picture's aspect ratio.
    return QPixmap::fromImage(image.scaledToHeight(height_, Qt::SmoothTransformation));
}

} // namespace orvane
