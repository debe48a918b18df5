// The reload's check: the definition files of the current directory are
// checked by the program in a child process while the event loop goes on;
// good files are accepted, others refused with the first error.

#include "Reloader.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// A minimal definition with one condition, a, and no elements, which the check accepts.
const QByteArray kGood =
    "<gui><window defaultcondition='a'/><conditions>"
    "<entry name='a' x='0' y='0' w='200' h='100'/></conditions></gui>\n";

}  // namespace

// Each slot that runs a check moves into a TempCwd, because the Reloader checks the files of the
// current directory.
class TestReloader : public QObject {
    Q_OBJECT
private slots:
    void firstError_data();
    void firstError();
    void checksTheCurrentDirectory_data();
    void checksTheCurrentDirectory();
    void eventLoopGoesOnMeanwhile();
    void oneCheckAtATime();
    void programThatCannotStart();
};

void TestReloader::firstError_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<QString>("expected");
    // From warnings, errors and a summary, only the first error line is kept, without its newline.
    QTest::newRow("errors after warnings")
        << "guidef.xml:2:1: warning: unknown element <elme>\n"
           "guidef.xml:3:5: error: the picture file images/x.png does not exist\n"
           "guidef.xml:9:5: error: a second one\n"
           "guidef.xml: 2 errors, 1 warning\n"
        << 1 << false << "guidef.xml:3:5: error: the picture file images/x.png does not exist";
    // Leading empty lines are passed over, so the first line with text is taken.
    QTest::newRow("unreadable directory")
        << "\noverlay: the directory /x cannot be read\n"
        << 2 << false << "overlay: the directory /x cannot be read";
    // With no output, the message falls back to the exit status, here 1.
    QTest::newRow("nothing said") << QString() << 1 << false
                                  << "the check of the definition files ended with status 1";
    // When crashed, output and status are ignored and the message says the check did not finish.
    QTest::newRow("crashed") << "guidef.xml:1:1: warning: w\n"
                             << 0 << true << "the check of the definition files did not finish";
}

void TestReloader::firstError() {
    QFETCH(QString, output);
    QFETCH(int, status);
    QFETCH(bool, crashed);
    QFETCH(QString, expected);
    QCOMPARE(Reloader::FirstError(output, status, crashed), expected);
}

void TestReloader::checksTheCurrentDirectory_data() {
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<QString>("error");  // empty: accepted
    QTest::newRow("good") << kGood << QString();
    // A warning alone is still accepted.
    QTest::newRow("good with a warning")
        << QByteArray("<gui><window><elme/></window></gui>\n") << QString();
    QTest::newRow("missing picture")
        << QByteArray("<gui>\n<window>\n  <elem type='image' src='x.png'/>\n</window></gui>\n")
        << "guidef.xml:3:3: error:";
    QTest::newRow("not well-formed") << QByteArray("<gui>\n<window>\n</gui>\n") << "guidef.xml:3:";
    // An empty column means no file is written, and the refusal names the missing guidef.xml.
    QTest::newRow("no definition") << QByteArray() << "guidef.xml";
}

void TestReloader::checksTheCurrentDirectory() {
    QFETCH(QByteArray, guidef);
    QFETCH(QString, error);
    TempCwd cwd;
    if (!guidef.isEmpty())
        QVERIFY(cwd.write("guidef.xml", guidef));
    // The program itself, as the build names it, does the checking.
    Reloader reloader(QStringLiteral(OVERLAY_EXECUTABLE));
    QSignalSpy accepted(&reloader, &Reloader::accepted);
    QSignalSpy refused(&reloader, &Reloader::refused);
    reloader.requestReload();
    // requestReload returns before the check ends; the answer comes later from the event loop.
    QVERIFY(reloader.Checking());
    // Exactly one answer, accepted or refused, within 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(accepted.size() + refused.size() == 1, 60000);
    QVERIFY(!reloader.Checking());
    if (error.isEmpty()) {
        // On failure the message is the refusal's text.
        QVERIFY2(accepted.size() == 1, qPrintable(refused.value(0).value(0).toString()));
    } else {
        QCOMPARE(refused.size(), 1);
        const QString first = refused[0][0].toString();
        QVERIFY2(first.contains(error), qPrintable(first));
        // One line, the first error's.
        QVERIFY(!first.contains(u'\n'));
    }
}

void TestReloader::eventLoopGoesOnMeanwhile() {
    TempCwd cwd;
    QVERIFY(cwd.write("guidef.xml", kGood));
    Reloader reloader(QStringLiteral(OVERLAY_EXECUTABLE));
    QSignalSpy accepted(&reloader, &Reloader::accepted);
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 1 ms timer counts turns of the event loop.
    timer.start(1);
    reloader.requestReload();
    // The check is a whole program start: it takes longer than a tick.
    QCOMPARE(ticks, 0);
    QVERIFY(accepted.wait(60000));
    // Ticks counted during the wait show that the loop ran while the check was under way.
    QVERIFY(ticks > 0);
}

void TestReloader::oneCheckAtATime() {
    TempCwd cwd;
    QVERIFY(cwd.write("guidef.xml", kGood));
    Reloader reloader(QStringLiteral(OVERLAY_EXECUTABLE));
    QSignalSpy accepted(&reloader, &Reloader::accepted);
    reloader.requestReload();
    // The second request comes while the first check runs, and the next second shows no second
    // answer.
    reloader.requestReload();
    QVERIFY(accepted.wait(60000));
    QVERIFY(!accepted.wait(1000));
    QCOMPARE(accepted.size(), 1);
    // Once answered, a new request is a new check.
    reloader.requestReload();
    QVERIFY(accepted.wait(60000));
}

void TestReloader::programThatCannotStart() {
    TempCwd cwd;
    // A path in the empty temporary directory, so no program can be started there.
    Reloader reloader(cwd.filePath("no-such-program"));
    QSignalSpy refused(&reloader, &Reloader::refused);
    reloader.requestReload();
    QVERIFY(refused.wait(10000));
    // The refusal begins with the cannot-start message rather than a check's error.
    QVERIFY2(refused[0][0].toString().startsWith("the check of the definition files cannot start"),
             qPrintable(refused[0][0].toString()));
}

QTEST_GUILESS_MAIN(TestReloader)
#include "tst_reloader.moc"
