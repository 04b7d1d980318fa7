// The servers' countries in the main list: the flags switched on and off, and the
// database they come from, opened the first time they are shown.
#include "actions.h"
#include "program.h"

#include "geo/countryflags.h"
#include "listview/listview.h"
#include "listview/serverlistmodel.h"

#include <QAction>
#include <QHeaderView>

namespace orvane {

namespace {

// The flag stands in the row with a little room above and below.
constexpr int FLAG_MARGIN = 4;

} // namespace

void Program::showCountryFlags() {
    if (settings.showFlags && !countryFlags_ && !countryDatabaseMissing_) {
        std::unique_ptr<CountryLookup> lookup = CountryLookup::open(
            CountryLookup::mmdbFolders(folder_), CountryLookup::legacyDatabase());
        if (lookup) {
            countryFlags_ =
                std::make_unique<CountryFlags>(std::move(lookup), CountryFlags::pictureFolder());
        } else {
            countryDatabaseMissing_ = true;
            actions_->countryFlags->setToolTip(
                QStringLiteral("No country database was found (the geoip-database package, "
                               "or an .mmdb file in the program's folder)."));
        }
    }
    if (countryFlags_)
        countryFlags_->setHeight(mainList().verticalHeader()->defaultSectionSize() - FLAG_MARGIN);
    CountryFlags* shown = settings.showFlags ? countryFlags_.get() : nullptr;
    if (serverModel_->countryFlags() == shown)
        return;
    serverModel_->setCountryFlags(shown);
    mainList().viewport()->update();
}

} // namespace orvane
