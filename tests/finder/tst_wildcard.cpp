/*
 * Tests the finder's wildcard helpers with no window. lowerAscii lowers only ASCII letters.
 * normaliseMask turns any run of wildcards that holds a star into a single star. maskMatchesName
 * matches a mask against the whole name, where * takes any run of characters and ? takes exactly
 * one. Each data slot feeds rows to the test slot of the same name. The last two slots check case
 * folding and a name built to cause heavy backtracking.
 */
#include "finder/wildcard.h"

#include <QTest>

using namespace orvane;

class WildcardTest : public QObject {
    Q_OBJECT
private slots:
    void lowerAscii() {
        // The two non-ASCII bytes, the brackets and @ must come back unchanged; only B, B and Z
        // are lowered.
        std::string text = "BoB\xC4\xE4[Z]@";
        orvane::lowerAscii(text);
        QCOMPARE(text, std::string("bob\xC4\xE4[z]@"));
    }

    void normaliseMask_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("normalised");
        // Every run that mixes * and ? becomes one *, so the ? no longer demands a character,
        // which is why "a*?b" later matches "ab".
        for (const char* m : {"a*?*b", "a??*b", "a*??b", "a?*?b", "a**b"})
            QTest::newRow(m) << m << "a*b";
        QTest::newRow("*?") << "*?"
                            << "*";
        QTest::newRow("?*") << "?*"
                            << "*";
        // A run of ? alone is kept, and each ? still needs a character of its own.
        QTest::newRow("a??b") << "a??b"
                              << "a??b";
        QTest::newRow("plain") << "abc"
                               << "abc";
    }
    void normaliseMask() {
        QFETCH(QString, mask);
        QTEST(QString::fromStdString(orvane::normaliseMask(mask.toStdString())), "normalised");
    }

    void maskMatchesName_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        // The worked results of the matcher.
        QTest::newRow("* empty") << "*"
                                 << "" << true;
        QTest::newRow("a* abc") << "a*"
                                << "abc" << true;
        QTest::newRow("a* ba") << "a*"
                               << "ba" << false;
        QTest::newRow("*c abc") << "*c"
                                << "abc" << true;
        QTest::newRow("*abc xxabc") << "*abc"
                                    << "xxabc" << true;
        // The mask has to reach the end of the name; there is no trailing star implied.
        QTest::newRow("*abc abcx") << "*abc"
                                   << "abcx" << false;
        QTest::newRow("?bc abc") << "?bc"
                                 << "abc" << true;
        QTest::newRow("?bc bc") << "?bc"
                                << "bc" << false;
        QTest::newRow("a?? ab") << "a??"
                                << "ab" << false;
        QTest::newRow("a*b*c axbyc") << "a*b*c"
                                     << "axbyc" << true;
        QTest::newRow("a*?b ab") << "a*?b"
                                 << "ab" << true;
        QTest::newRow("abc abd") << "abc"
                                 << "abd" << false;
        // Edges.
        QTest::newRow("? empty") << "?"
                                 << "" << false;
        QTest::newRow("a? a") << "a?"
                              << "a" << false;
        QTest::newRow("a*?*b axxb") << "a*?*b"
                                    << "axxb" << true;
        QTest::newRow("a*?*b abx") << "a*?*b"
                                   << "abx" << false;
        // Wildcards in the name are plain characters: the mask's * takes "*?" and b ends both.
        QTest::newRow("equal with wildcards") << "a*?b"
                                              << "a*?b" << true;
        QTest::newRow("wildcard in name is literal") << "x?z"
                                                     << "x*z" << true;
        // The first "ab" after the second star is not the last one, so the matcher has to go back
        // and let that star take more characters.
        QTest::newRow("backtracking") << "*ab*ab"
                                      << "abxabyab" << true;
        // The name ends in " y", so no placing of the stars lets the final "ab" end the name.
        QTest::newRow("backtracking fails") << "*ab*ab"
                                            << "abxab y" << false;
        QTest::newRow("question then star") << "??*x"
                                            << "abcx" << true;
        // An empty mask matches only an empty name.
        QTest::newRow("empty mask empty name") << ""
                                               << "" << true;
        QTest::newRow("empty mask") << ""
                                    << "a" << false;
    }
    void maskMatchesName() {
        QFETCH(QString, mask);
        QFETCH(QString, name);
        QTEST(orvane::maskMatchesName(mask.toStdString(), name.toStdString()), "matches");
    }

    void caseFoldingIsAsciiOnly() {
        std::string mask = "BoB*";
        std::string name = "bobby";
        orvane::lowerAscii(mask);
        QVERIFY(orvane::maskMatchesName(mask, name));
        std::string accented = "\xC4*"; // Ä in Windows-1252 is not folded
        orvane::lowerAscii(accented);
        // lowerAscii left the non-ASCII byte as it was, so only the same byte matches it, not its
        // lowercase form.
        QVERIFY(!orvane::maskMatchesName(accented, "\xE4x"));
        QVERIFY(orvane::maskMatchesName(accented, "\xC4x"));
    }

    // A hostile name must not make the search explode: many stars against a long run of
    // the same letter with no final match.
    void manyStarsAgainstALongNameFinish() {
        // Thirteen stars and twelve a's, but the name has no b, so every way of spreading the a's
        // over the name fails; the name with a b added must match.
        const std::string mask = "*a*a*a*a*a*a*a*a*a*a*a*a*b";
        const std::string name(250, 'a');
        QVERIFY(!orvane::maskMatchesName(mask, name));
        QVERIFY(orvane::maskMatchesName(mask, name + "b"));
    }
};

QTEST_APPLESS_MAIN(WildcardTest)
#include "tst_wildcard.moc"
