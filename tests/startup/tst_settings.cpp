/*
 * Tests the global settings store: lookups that may add a default, appended entries, the
 * SettingIsOne test, and loading settings.xml from the working directory over the defaults.
 * Start-up errors arrive as a DefinitionError naming file and line. init empties the store before
 * each test, and TempCwd gives each test a fresh working directory for settings.xml. Tests read
 * gSettings directly to check both the order and the count of entries.
 */
#include "Errors.h"
#include "MBase.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QTest>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init before every test function, so no test sees entries left behind by another.
    void init() { ClearSettings(); }

    void emptyStore();
    void firstMatchWins();
    void emptyValueDiffersFromEmptyText();
    void settingIsOne_data();
    void settingIsOne();
    void loadFile_data();
    void loadFile();
    void missingFileKeepsDefaults();
    void malformedFileNamesPlace();
    void lookupFollowsTheStore();
    void startupRefusesValues_data();
    void startupRefusesValues();
    void startupPassesOverValues();
};

// An unknown name gives an invalid QVariant and adds nothing. With a default, the default is
// stored once, and later lookups without one find it.
void TestSettings::emptyStore() {
    QVERIFY(!GetSetting("url").isValid());
    QCOMPARE(gSettings.size(), 0);
    QCOMPARE(GetSetting("url", QString("1")), QVariant(QString("1")));
    QCOMPARE(gSettings.size(), 1);
    QCOMPARE(GetSetting("url"), QVariant(QString("1")));
}

// Duplicates are kept, and a lookup returns the first of them. A lookup with a default on an
// existing name overwrites that first entry instead of adding one: the count stays 2, entry 0
// becomes 3 and entry 1 keeps 2.
void TestSettings::firstMatchWins() {
    AddSetting("x", 1);
    AddSetting("x", 2);
    QCOMPARE(GetSetting("x"), QVariant(1));
    GetSetting("x", 3);
    QCOMPARE(gSettings.size(), 2);
    QCOMPARE(gSettings.at(0).Value, QVariant(3));
    QCOMPARE(gSettings.at(1).Value, QVariant(2));
    QCOMPARE(GetSetting("X"), QVariant());  // names are case-sensitive
}

// Both values turn into an empty string and 0, so only isValid tells an absent setting from one
// set to empty text.
void TestSettings::emptyValueDiffersFromEmptyText() {
    AddSetting("blank", QString(""));
    const QVariant empty = GetSetting("absent");
    const QVariant blank = GetSetting("blank");
    QVERIFY(!empty.isValid());
    QVERIFY(blank.isValid());
    QCOMPARE(empty.toString(), QString());
    QCOMPARE(empty.toInt(), 0);
    QVERIFY(!SettingIsOne(empty));
}

// The rows show that the value is read as a number: "1.0" counts as one, while "1a", "yes", empty
// text and an invalid value do not.
void TestSettings::settingIsOne_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("one");
    QTest::newRow("empty value") << QVariant() << false;
    QTest::newRow("text 1") << QVariant(QString("1")) << true;
    QTest::newRow("text 1.0") << QVariant(QString("1.0")) << true;
    QTest::newRow("text 0") << QVariant(QString("0")) << false;
    QTest::newRow("number 1") << QVariant(1) << true;
    QTest::newRow("word") << QVariant(QString("yes")) << false;
    QTest::newRow("1 and letters") << QVariant(QString("1a")) << false;
    QTest::newRow("empty text") << QVariant(QString("")) << false;
}

void TestSettings::settingIsOne() {
    QFETCH(QVariant, value);
    QFETCH(bool, one);
    QCOMPARE(SettingIsOne(value), one);
}

// count is the store's size after AddDefaultSettings and then LoadSettings. The "Entry" row loads
// nothing and still gives 9, so there are 9 defaults. Rows with 9 replace a default in place, and
// rows with 10 add one new entry.
void TestSettings::loadFile_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("count");

    const QByteArray defaults;
    QTest::newRow("replaces default, kept as text")
        << QByteArray("<settings><entry name=\"refreshtime\" value=\"10\"/></settings>")
        << "refreshtime" << QVariant(QString("10")) << 9;
    QTest::newRow("port replaced") << QByteArray("<s><entry name=\"ircport\" value=\"7000\"/></s>")
                                   << "ircport" << QVariant(QString("7000")) << 9;
    // Names are case-sensitive, so "URL" becomes a tenth entry and "url" keeps "a".
    QTest::newRow("upper-case name is another setting")
        << QByteArray("<s><entry name=\"url\" value=\"a\"/><entry name=\"URL\" value=\"b\"/></s>")
        << "url" << QVariant(QString("a")) << 10;
    // Element names are case-sensitive too: <Entry> is skipped, so refreshtime keeps its default,
    // the number 5.
    QTest::newRow("Entry is not an entry")
        << QByteArray("<s><Entry name=\"refreshtime\" value=\"9\"/></s>") << "refreshtime"
        << QVariant(5) << 9;
    // Unlike AddSetting, loading replaces the same entry twice rather than appending, so the
    // second value stays and the count stays 9.
    QTest::newRow("last of two wins") << QByteArray(
                                             "<s><entry name=\"ircnickname\" value=\"A\"/>"
                                             "<entry name=\"ircnickname\" value=\"B\"/></s>")
                                      << "ircnickname" << QVariant(QString("B")) << 9;
    QTest::newRow("missing value is empty text")
        << QByteArray("<s><entry name=\"refreshtime\"/></s>") << "refreshtime"
        << QVariant(QString("")) << 9;
    // An entry without a name is stored under the empty name as a new, tenth setting.
    QTest::newRow("missing name adds empty-named setting")
        << QByteArray("<s><entry value=\"v\"/></s>") << "" << QVariant(QString("v")) << 10;
    // "n" is added, making 10, but the entry nested inside it is not read. The declaration, the
    // comment and the stray text add nothing.
    QTest::newRow("content of entries and comments ignored")
        << QByteArray(
               "<?xml version=\"1.0\"?><!-- c --><s>text<entry name=\"n\" value=\"1\">"
               "<entry name=\"inner\" value=\"2\"/></entry></s>")
        << "inner" << QVariant() << 10;
    QTest::newRow("root name not looked at")
        << QByteArray("<anything><entry name=\"flashes\" value=\"7\"/></anything>") << "flashes"
        << QVariant(QString("7")) << 9;
}

// The defaults come first so the file can replace them. Loaded values stay text even where the
// default was a number.
void TestSettings::loadFile() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    QFETCH(int, count);
    TempCwd cwd;
    QVERIFY(cwd.write("settings.xml", xml));
    AddDefaultSettings();
    LoadSettings();
    QCOMPARE(GetSetting(name), expected);
    QCOMPARE(gSettings.size(), count);
}

// The fresh directory has no settings.xml, so LoadSettings leaves the store as it was and raises
// no error.
void TestSettings::missingFileKeepsDefaults() {
    TempCwd cwd;
    AddSetting("refreshtime", 5);
    LoadSettings();
    QCOMPARE(gSettings.size(), 1);
    QCOMPARE(GetSetting("refreshtime"), QVariant(5));
}

void TestSettings::malformedFileNamesPlace() {
    TempCwd cwd;
    QVERIFY(cwd.write("settings.xml", "<s>\n  <entry name=\"a\" value=\"1\">\n</s>\n"));
    try {
        LoadSettings();
        QFAIL("no error for a malformed file");
    } catch (const DefinitionError& e) {
        const QString text = e.message();
        QVERIFY2(text.startsWith("settings.xml:3:"), qPrintable(text));
        QVERIFY2(text.contains("not well-formed"), qPrintable(text));
    }
}

// Trace: after the clear the store is b, a=3, a=4, and c=5 is appended as a fourth entry. The
// default 6 overwrites index 1. removeFirst drops b, so every index shifts down by one. Lookups
// must then still find a=6 and no longer find b.
void TestSettings::lookupFollowsTheStore() {
    // Lookups go through an index; it must follow every change of the store.
    AddSetting("a", 1);
    QCOMPARE(GetSetting("a"), QVariant(1));
    ClearSettings();
    AddSetting("b", 2);
    AddSetting("a", 3);
    AddSetting("a", 4);
    QCOMPARE(GetSetting("a"), QVariant(3));
    QCOMPARE(GetSetting("b"), QVariant(2));
    QCOMPARE(GetSetting("c", 5), QVariant(5));
    QCOMPARE(GetSetting("c"), QVariant(5));
    GetSetting("a", 6);
    QCOMPARE(gSettings.at(1).Value, QVariant(6));
    QCOMPARE(gSettings.at(2).Value, QVariant(4));
    gSettings.removeFirst();  // the store shrank behind the index's back
    QCOMPARE(GetSetting("a"), QVariant(6));
    QVERIFY(!GetSetting("b").isValid());
}

void TestSettings::startupRefusesValues_data() {
    QTest::addColumn<QByteArray>("entries");  // from line 2 on
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("problem");
    QTest::newRow("ircssl yes") << QByteArray("<entry name='ircssl' value='yes'/>")
                                << "settings.xml:2:1: element <entry "
                                << ">: ircssl is \"yes\": 1 speaks TLS, 0 plain text";
    QTest::newRow("ircssl true") << QByteArray("<entry name='ircssl' value='true'/>")
                                 << "settings.xml:2:1: element <entry "
                                 << ">: ircssl is \"true\"";
    QTest::newRow("pinned certificate, no TLS")
        << QByteArray("<entry name='ircfingerprint' value='ab'/>")
        << "settings.xml:2:1: element <entry "
        << ">: ircfingerprint is set, but ircssl is not 1";
    QTest::newRow("CA file, TLS in words")
        << QByteArray("<entry name='irccafile' value='ca.pem'/>\n<entry name='ircssl' value='on'/>")
        << "settings.xml:3:1: element <entry "
        << ">: ircssl is \"on\"";
    QTest::newRow("operators of blanks") << QByteArray("<entry name='ircoperators' value=' \t '/>")
                                         << "settings.xml:2:1: element <entry "
                                         << ">: ircoperators holds only blanks";
}

void TestSettings::startupRefusesValues() {
    QFETCH(QByteArray, entries);
    QFETCH(QString, place);
    QFETCH(QString, problem);
    TempCwd cwd;
    QVERIFY(cwd.write("settings.xml", "<settings>\n" + entries + "\n</settings>\n"));
    try {
        LoadSettings();
        QFAIL("no error for the values");
    } catch (const DefinitionError& e) {
        QVERIFY2(e.message().startsWith(place), qPrintable(e.message()));
        QVERIFY2(e.message().contains(problem), qPrintable(e.message()));
    }
}

// A non-numeric reconnect value, port 70000, a CA file that does not exist and a media root that
// does not exist all load without error and are kept as given.
void TestSettings::startupPassesOverValues() {
    // What only the checker warns about keeps the old behaviour.
    TempCwd cwd;
    QVERIFY(cwd.write("settings.xml",
                      "<settings><entry name='ircreconnect' value='yes'/>"
                      "<entry name='ircport' value='70000'/><entry name='ircssl' value='1'/>"
                      "<entry name='irccafile' value='none.pem'/>"
                      "<entry name='mediaroot' value='nowhere'/></settings>"));
    LoadSettings();
    QCOMPARE(GetSetting("ircreconnect"), QVariant("yes"));
    QCOMPARE(GetSetting("irccafile"), QVariant("none.pem"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
