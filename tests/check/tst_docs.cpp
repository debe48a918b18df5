// docs/definitions.md cannot drift from the program: every example it shows
// is a file under docs/examples/ (and every such file is shown there), each
// example checks clean with --strict and loads into the real window, and the
// example of mistakes gives the checker's output that the document shows.

#include "Checker.h"
#include "ScreenFixture.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTest>
#include <map>

namespace {

const QString kSource = QStringLiteral(OVERLAY_SOURCE_DIR);

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The blocks of the document that a marker names: <!-- docs/examples/... -->
// on the line before the opening fence.
std::map<QString, QString> quotedExamples(QStringList* problems) {
    std::map<QString, QString> blocks;
    const QStringList lines = readText(kSource + "/docs/definitions.md").split(u'\n');
    static const QRegularExpression marker(QStringLiteral("^<!-- (docs/examples/\\S+) -->$"));
    for (int i = 0; i < lines.size(); ++i) {
        const auto m = marker.match(lines.at(i));
        if (!m.hasMatch())
            continue;
        if (i + 1 >= lines.size() || !lines.at(i + 1).startsWith("```")) {
            *problems << "no code block after " + m.captured(1);
            continue;
        }
        QString text;
        int j = i + 2;
        for (; j < lines.size() && lines.at(j) != "```"; ++j)
            text += lines.at(j) + u'\n';
        blocks[m.captured(1)] = text;
        i = j;
    }
    return blocks;
}

// The example directories: those with a guidef.xml.
QStringList exampleDirs() {
    QStringList dirs;
    QDirIterator it(kSource + "/docs/examples", {"guidef.xml"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        dirs << QFileInfo(it.next()).path();
    dirs.sort();
    return dirs;
}

bool hasExpectedOutput(const QString& dir) {
    return QFileInfo::exists(dir + "/check.txt");
}

}  // namespace

class TestDocs : public QObject {
    Q_OBJECT
private slots:
    void everyExampleIsAFile();
    void everyFileIsShown();
    void examplesCheckClean_data();
    void examplesCheckClean();
    void examplesLoad_data();
    void examplesLoad();
    void mistakesGiveTheShownReport();
};

void TestDocs::everyExampleIsAFile() {
    QStringList problems;
    const auto blocks = quotedExamples(&problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QVERIFY(blocks.size() >= 8);
    for (const auto& [path, text] : blocks) {
        const QString file = readText(kSource + u'/' + path);
        QVERIFY2(!file.isEmpty(), qPrintable(path + " does not exist"));
        QVERIFY2(file == text, qPrintable(path + " differs from the document"));
    }
}

void TestDocs::everyFileIsShown() {
    QStringList problems;
    const auto blocks = quotedExamples(&problems);
    QDirIterator it(kSource + "/docs/examples", {"*.xml", "*.txt"}, QDir::Files,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = QDir(kSource).relativeFilePath(it.next());
        ++files;
        // The settings example has the first screen beside it.
        if (path == "docs/examples/settings/guidef.xml") {
            QCOMPARE(readText(kSource + u'/' + path),
                     readText(kSource + "/docs/examples/first/guidef.xml"));
            continue;
        }
        QVERIFY2(blocks.count(path), qPrintable(path + " is not shown in the document"));
    }
    QVERIFY(files >= 9);
}

void TestDocs::examplesCheckClean_data() {
    QTest::addColumn<QString>("dir");
    for (const QString& dir : exampleDirs()) {
        if (!hasExpectedOutput(dir))
            QTest::newRow(qPrintable(QFileInfo(dir).fileName())) << dir;
    }
    QTest::newRow("the demo") << QStringLiteral(OVERLAY_EXAMPLES_DIR);
}

void TestDocs::examplesCheckClean() {
    QFETCH(QString, dir);
    // As on the smallest screen the examples are written for.
    for (const QSize screen : {QSize(1024, 768), QSize(1920, 1080)}) {
        CheckOptions options;
        options.directory = dir;
        options.strict = true;
        options.screen = screen;
        const CheckReport report = CheckDefinitions(options);
        QVERIFY2(report.exitStatus == CheckClean, qPrintable(report.lines.join(u'\n')));
        QCOMPARE(report.errors + report.warnings, 0);
    }
}

void TestDocs::examplesLoad_data() {
    QTest::addColumn<QString>("dir");
    for (const QString& dir : exampleDirs()) {
        if (!hasExpectedOutput(dir))
            QTest::newRow(qPrintable(QFileInfo(dir).fileName())) << dir;
    }
}

void TestDocs::examplesLoad() {
    // Start-up as the program runs it: settings, then the window.
    QFETCH(QString, dir);
    ScreenFixture f("<gui/>");
    QVERIFY(QDir::setCurrent(dir));
    LoadSettings();
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));
    QVERIFY(!gObjects.empty());
    QVERIFY(!gCurrentCondition.isEmpty());
    QVERIFY(f->isVisible());
    if (QFileInfo::exists("settings.xml")) {
        QCOMPARE(GetSetting("refreshtime").toString(), QString("60"));
        QCOMPARE(GetSetting("ircssl").toString(), QString("1"));
    }
}

void TestDocs::mistakesGiveTheShownReport() {
    const QString dir = kSource + "/docs/examples/mistakes";
    const QStringList expected = readText(dir + "/check.txt").split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(expected.size() > 3);
    {
        TempCwd back;  // the check runs in the example's directory, as in the document
        QVERIFY(QDir::setCurrent(dir));
        CheckOptions options;
        options.screen = QSize(1920, 1080);
        const CheckReport report = CheckDefinitions(options);
        QCOMPARE(report.lines, expected);
        QCOMPARE(report.exitStatus, int(CheckFoundErrors));
    }
    // Start-up stops at the first error it meets: the condition's "y" (the
    // pictures of buttons are read after all sections).
    ScreenFixture f("<gui/>");
    QVERIFY(QDir::setCurrent(dir));
    QString error;
    QVERIFY(!f.load(&error));
    QVERIFY2(error.startsWith("guidef.xml:14:5: ") && error.contains("\"y\" is not a number"),
             qPrintable(error));
}

OVERLAY_TEST_MAIN(TestDocs)
#include "tst_docs.moc"
