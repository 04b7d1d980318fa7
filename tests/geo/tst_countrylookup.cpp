#include "core/serverentry.h"
#include "geo/countryflags.h"
#include "geo/countrylookup.h"
#include "listview/serverlistmodel.h"
#include "servers/serverlist.h"
#include "store/columns.h"

#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

using namespace orvane;

namespace {

// Debian's geoip-database, which the build installs.
std::unique_ptr<CountryLookup> packagedLookup() {
    return CountryLookup::open({}, CountryLookup::legacyDatabase());
}

} // namespace

class CountryLookupTest : public QObject {
    Q_OBJECT
private slots:
    // Addresses long held by the same organisations, from the packaged database; the
    // port, when given, changes nothing.
    void knownAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("Google DNS") << "8.8.8.8:27015"
                                    << "us"
                                    << "United States";
        QTest::newRow("RIPE NCC") << "193.0.6.139"
                                  << "nl"
                                  << "Netherlands";
        QTest::newRow("NIC.br") << "200.160.2.3:27016"
                                << "br"
                                << "Brazil";
        QTest::newRow("WIDE") << "203.178.141.194"
                              << "jp"
                              << "Japan";
        QTest::newRow("TU Berlin") << "130.149.7.201"
                                   << "de"
                                   << "Germany";
    }
    void knownAddresses() {
        QFETCH(QString, address);
        QFETCH(QString, code);
        QFETCH(QString, name);
        const std::unique_ptr<CountryLookup> lookup = packagedLookup();
        QVERIFY(lookup);
        const std::optional<Country> country = lookup->countryOf(address.toStdString());
        QVERIFY(country);
        QCOMPARE(QString::fromStdString(country->code), code);
        QCOMPARE(QString::fromStdString(country->name), name);
    }

    // No country for addresses of no country, nor for what is not an address.
    void noCountry_data() {
        QTest::addColumn<QString>("address");
        for (const char* address :
             {"127.0.0.1:27015", "10.1.2.3", "172.16.0.9", "172.31.255.1", "192.168.1.20",
              "169.254.3.4", "100.64.0.1", "224.0.0.1", "255.255.255.255", "0.0.0.0", "192.0.2.10",
              "", "host.example:27015", "8.8.8", "300.1.1.1"})
            QTest::newRow(address) << QString(address);
    }
    void noCountry() {
        QFETCH(QString, address);
        const std::unique_ptr<CountryLookup> lookup = packagedLookup();
        QVERIFY(lookup);
        QVERIFY(!lookup->countryOf(address.toStdString()));
    }

    // An .mmdb file is taken before the legacy database; one that does not open is passed
    // over, and without any database there is no lookup.
    void databaseChoice() {
        QTemporaryDir folder;
        {
            std::ofstream broken(folder.filePath("broken-Country.mmdb").toStdString());
            broken << "not a database";
        }
        const std::filesystem::path here = folder.path().toStdString();
        std::unique_ptr<CountryLookup> lookup =
            CountryLookup::open({here}, CountryLookup::legacyDatabase());
        QVERIFY(lookup);
        QCOMPARE(lookup->file(), CountryLookup::legacyDatabase());
        QVERIFY(!CountryLookup::open({here}, here / "missing.dat"));
        const auto folders = CountryLookup::mmdbFolders(here);
        QCOMPARE(folders.front(), here);
    }

    // The Server Name cell of a public server shows its flag at the height asked, and the
    // country in its tooltip; a loopback server shows neither, and without flags no cell
    // does.
    void nameCellShowsTheFlag() {
        CountryFlags flags(packagedLookup(), CountryFlags::pictureFolder());
        flags.setHeight(15);
        ServerList servers;
        ServerListModel model(servers);
        for (const char* address : {"130.149.7.201:27015", "127.0.0.1:27015"}) {
            auto entry = std::make_shared<ServerEntry>();
            entry->address = address;
            entry->name = "Server";
            servers.append(address, entry);
        }
        model.setCountryFlags(&flags);
        const QModelIndex german = model.index(0, COLUMN_NAME);
        const QPixmap flag = german.data(Qt::DecorationRole).value<QPixmap>();
        QCOMPARE(flag.height(), 15);
        QVERIFY(flag.width() > 15);
        QCOMPARE(german.data(Qt::ToolTipRole).toString(), QString("Server\nGermany"));
        QCOMPARE(german.data(Qt::DisplayRole).toString(), QString("Server"));
        QVERIFY(model.index(1, COLUMN_NAME).data(Qt::DecorationRole).isNull());
        QCOMPARE(model.index(1, COLUMN_NAME).data(Qt::ToolTipRole).toString(), QString("Server"));
        // One picture for every server of a country.
        QCOMPARE(flags.flagOf("130.149.7.202:27015").cacheKey(),
                 flags.flagOf("130.149.7.201:27015").cacheKey());
        model.setCountryFlags(nullptr);
        QVERIFY(german.data(Qt::DecorationRole).isNull());
    }
};

QTEST_MAIN(CountryLookupTest)
#include "tst_countrylookup.moc"
