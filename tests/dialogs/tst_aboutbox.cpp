// The About box and its links, with a recorder in place of the desktop.

#include "dialogs/aboutaddresses.h"
#include "dialogs/aboutbox.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace orvane;

class TestAboutBox : public QObject {
    Q_OBJECT
private slots:
    void linkOpens_data();
    void linkOpens();
    void showsTheProgramAndItsLinks();
    void closes_data();
    void closes();
};

// As the rows show, lowercase http and https and file URLs open as given, while other text, such
// as a capitalised HTTP or a plain address, gets mailto: in front.
void TestAboutBox::linkOpens_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("opened");
    QTest::newRow("web") << "http://x"
                         << "http://x";
    QTest::newRow("secure web") << "https://x"
                                << "https://x";
    QTest::newRow("capitals are mail") << "HTTP://x"
                                       << "mailto:HTTP://x";
    QTest::newRow("mail") << "me@x"
                          << "mailto:me@x";
    QTest::newRow("local file") << "file:///usr/share/doc/orvane/README.md"
                                << "file:///usr/share/doc/orvane/README.md";
}

void TestAboutBox::linkOpens() {
    QFETCH(QString, text);
    QFETCH(QString, opened);
    QStringList handed;
    // The label hands its URL to the callback instead of the desktop, so the test records what
    // would be opened.
    LinkLabel link(text, [&](const QUrl& url) { handed << url.toString(); });
    link.show();
    QTest::mouseMove(&link);
    QTest::mouseClick(&link, Qt::LeftButton);
    QCOMPARE(handed, QStringList{opened});
}

void TestAboutBox::showsTheProgramAndItsLinks() {
    QStringList handed;
    AboutBox box([&](const QUrl& url) { handed << url.toString(); });
    box.show();
    QCOMPARE(box.findChild<QLabel*>(QStringLiteral("product"))->text(),
             QStringLiteral("Orvane\nv.1.55"));
    QStringList texts;
    // Each link is checked for the pointing hand and pure blue text, then clicked, so handed
    // follows the order findChildren returns.
    for (LinkLabel* link : box.findChildren<LinkLabel*>()) {
        texts << link->text();
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QTest::mouseClick(link, Qt::LeftButton);
    }
    // Expected order: the first mail address, the web address made from the program's folder, then
    // the second mail address.
    QCOMPARE(texts, (QStringList{QString::fromUtf8(ABOUT_MAIL_ADDRESS),
                                 aboutWebAddress(QCoreApplication::applicationDirPath()),
                                 QString::fromUtf8(ABOUT_SECOND_MAIL_ADDRESS)}));
    // Each click hands on what linkTarget makes of that label's text, so the first, a mail
    // address, opens as mailto:.
    QCOMPARE(handed, (QStringList{linkTarget(texts[0]).toString(), linkTarget(texts[1]).toString(),
                                  linkTarget(texts[2]).toString()}));
    QVERIFY(handed[0].startsWith("mailto:"));
    QVERIFY(box.isVisible());
}

void TestAboutBox::closes_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("OK") << false;
    QTest::newRow("Esc") << true;
}

void TestAboutBox::closes() {
    QFETCH(bool, escape);
    AboutBox box([](const QUrl&) {});
    box.show();
    // Waiting until the window is exposed lets the key or click reach a box that is really on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    if (escape)
        QTest::keyClick(&box, Qt::Key_Escape);
    else
        QTest::mouseClick(box.findChild<QPushButton*>(), Qt::LeftButton);
    QVERIFY(!box.isVisible());
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
