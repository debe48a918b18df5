// The bot over TLS to a real ngircd with a certificate made by the test:
// pinned, signed by a private CA, or refused, and never in plain text.

#include "Actions.h"
#include "Errors.h"  // before ScreenFixture.h, which uses StartupError
#include "FIrc.h"
#include "IrcTestSupport.h"
#include "MediaSupport.h"
#include "ScreenFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

class TestIrcTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void joinsWithThePinnedCertificate();
    void refused_data();
    void refused();
    void joinsWithAPrivateCa();
    void nothingGoesOutInPlainText();
    void plainBotAtTheTlsPort();
    void tlsBotAtAPlainPort();
    void retriedLikeAnyFailure();
    void endsAsOnAPlainLink_data();
    void endsAsOnAPlainLink();
    void tlsAskedForInOtherWords_data();
    void tlsAskedForInOtherWords();

private:
    // Starts ngircd with a plain port and a TLS port showing `cert`.
    bool startServer(const QString& cert, const QString& key,
                     const QByteArray& password = QByteArray());
    // Loads the bot with the server's data and these settings; it connects.
    void loadBot(quint16 port, const QList<QPair<QString, QString>>& settings);
    bool opInChannel();
    QString status() const { return irc->ircStatus->text(); }
    int conditionLeft() const { return int(screen->window->FormLeft() / 15); }

    TlsFiles tls;
    std::unique_ptr<NgircdServer> server;
    std::unique_ptr<ScreenFixture> screen;
    std::unique_ptr<IrcTestClient> op;
    std::unique_ptr<FIrc> irc;
    QStringList sent;
};

void TestIrcTls::initTestCase() {
    if (!NgircdServer::available())
        QSKIP("ngircd is not installed (scripts/setup installs it)");
    QString error;
    QVERIFY2(tls.make(&error), qPrintable(error));
}

void TestIrcTls::init() {
    screen = std::make_unique<ScreenFixture>(CommandScreenDefinition());
    QVERIFY(screen->cwd.picture("images/play.png", QSize(16, 16), Qt::green));
    QString error;
    QVERIFY2(screen->load(&error), qPrintable(error));
    op = std::make_unique<IrcTestClient>(QStringLiteral("op"));
    sent.clear();
}

void TestIrcTls::cleanup() {
    ResetIrcTimingForTest();
    irc.reset();
    op.reset();
    server.reset();
    screen.reset();
}

bool TestIrcTls::startServer(const QString& cert, const QString& key, const QByteArray& password) {
    server = std::make_unique<NgircdServer>();
    server->password = password;
    server->certFile = tls.path(cert);
    server->keyFile = tls.path(key);
    server->dhFile = tls.path(QStringLiteral("dh.pem"));
    QString error;
    if (!server->start(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

void TestIrcTls::loadBot(quint16 port, const QList<QPair<QString, QString>>& settings) {
    GetSetting(QStringLiteral("ircserver"), QStringLiteral("127.0.0.1"));
    GetSetting(QStringLiteral("ircport"), QString::number(port));
    GetSetting(QStringLiteral("ircconnect"), QStringLiteral("1"));
    for (const auto& [name, value] : settings)
        GetSetting(name, value);
    irc = std::make_unique<FIrc>();
    connect(&irc->Link(), &IrcLink::lineSent, [this](const QString& line) { sent << line; });
    irc->Form_Load();
}

bool TestIrcTls::opInChannel() {
    if (!op->logOn(server->port))
        return false;
    op->sendLine("JOIN #zun");
    return op->waitFor(":op!~tester@localhost JOIN :#zun");
}

void TestIrcTls::joinsWithThePinnedCertificate() {
    QVERIFY(startServer("self.pem", "self.key"));
    QVERIFY(opInChannel());
    loadBot(server->sslPort, {{"ircssl", "1"}, {"ircfingerprint", tls.fingerprint("self.pem")}});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 15000);
    QVERIFY(irc->Link().ws->isEncrypted());
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost JOIN :#zun"));
    op->sendLine("PRIVMSG #zun :!condition night");
    QTRY_COMPARE(conditionLeft(), 3);
    // ngircd shows TLS users as such.
    op->sendLine("WHOIS DAZira");
    QVERIFY(op->waitFor("is connected via SSL"));
}

void TestIrcTls::refused_data() {
    QTest::addColumn<QString>("fingerprint");  // the name of a certificate file, or as it stands
    QTest::addColumn<QString>("cafile");
    QTest::addColumn<QString>("why");
    QTest::newRow("another certificate's fingerprint") << "ca.pem"
                                                       << ""
                                                       << "is not the one of ircfingerprint";
    QTest::newRow("self-signed, no fingerprint, no CA") << ""
                                                        << ""
                                                        << "self-signed";
    QTest::newRow("a CA that did not sign it") << ""
                                               << "ca.pem"
                                               << "self-signed";
    QTest::newRow("fingerprint that is none") << "12:34"
                                              << ""
                                              << "not a SHA-256 fingerprint";
    QTest::newRow("CA file that cannot be read") << ""
                                                 << "/nonexistent/ca.pem"
                                                 << "no CA certificate can be read";
}

void TestIrcTls::refused() {
    QFETCH(QString, fingerprint);
    QFETCH(QString, cafile);
    QFETCH(QString, why);
    QVERIFY(startServer("self.pem", "self.key"));
    if (fingerprint.endsWith(QLatin1String(".pem")))
        fingerprint = QString::fromLatin1(tls.fingerprint(fingerprint));
    if (cafile.endsWith(QLatin1String("ca.pem")) && !cafile.startsWith(u'/'))
        cafile = tls.path(cafile);
    StderrCapture err;
    loadBot(server->sslPort,
            {{"ircssl", "1"}, {"ircfingerprint", fingerprint}, {"irccafile", cafile}});
    QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QLatin1String("TLS error: ")), 15000);
    QVERIFY2(status().contains(why), qPrintable(status()));
    QVERIFY(irc->ircConnect->isEnabled());
    QCOMPARE(irc->Link().ws->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(sent.isEmpty());
    err.restore();
    QVERIFY(err.text().contains("overlay: IRC: TLS error: "));
}

void TestIrcTls::joinsWithAPrivateCa() {
    QVERIFY(startServer("signed.pem", "signed.key"));
    QVERIFY(opInChannel());
    loadBot(server->sslPort, {{"ircssl", "1"}, {"irccafile", tls.path("ca.pem")}});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 15000);
    op->sendLine("PRIVMSG #zun :!condition night");
    QTRY_COMPARE(conditionLeft(), 3);
    irc->ircDisconnect_Click();
    QVERIFY(op->waitFor("QUIT :\"Bot shutdown from ZUN\""));

    // Without the CA the same server is refused.
    irc.reset();
    sent.clear();
    loadBot(server->sslPort, {{"ircssl", "1"}, {"irccafile", ""}});
    QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QLatin1String("TLS error: ")), 15000);
    QVERIFY(sent.isEmpty());
}

void TestIrcTls::nothingGoesOutInPlainText() {
    QVERIFY(startServer("self.pem", "self.key"));
    QVERIFY(opInChannel());
    TcpRelay relay(server->sslPort);
    QVERIFY(relay.listening());
    loadBot(relay.port(), {{"ircssl", "1"},
                           {"ircfingerprint", tls.fingerprint("self.pem")},
                           {"ircpassword", ""},
                           {"ircperform", "NOTICE op :performed"}});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 15000);
    QVERIFY(op->waitFor("NOTICE op :performed"));
    op->sendLine("PRIVMSG #zun :!status");
    QVERIFY(op->waitFor("NOTICE #zun :day | "));
    // A TLS handshake first, and none of the lines that went out.
    QVERIFY(relay.fromClient.startsWith("\x16\x03"));
    for (const QString& line : sent)
        QVERIFY2(!relay.fromClient.contains(line.toUtf8()), qPrintable(line));
    for (const char* word : {"NICK", "USER", "JOIN", "DAZira", "NOTICE", "performed"})
        QVERIFY2(!relay.fromClient.contains(word), word);
}

void TestIrcTls::plainBotAtTheTlsPort() {
    QVERIFY(startServer("self.pem", "self.key"));
    StderrCapture err;
    loadBot(server->sslPort, {{"ircssl", "0"}});
    QTRY_COMPARE_WITH_TIMEOUT(
        status(), QStringLiteral("TLS error: the server expects TLS (set ircssl to 1)"), 15000);
    QVERIFY(irc->ircConnect->isEnabled());
    err.restore();
    QVERIFY(err.text().contains("the server expects TLS"));
}

void TestIrcTls::tlsBotAtAPlainPort() {
    QVERIFY(startServer("self.pem", "self.key"));
    loadBot(server->port, {{"ircssl", "1"}, {"ircfingerprint", tls.fingerprint("self.pem")}});
    QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QLatin1String("TLS error: ")), 15000);
    // Never a fall-back to plain text.
    QVERIFY(sent.isEmpty());
    QVERIFY(!server->log().contains("DAZira"));
}

void TestIrcTls::retriedLikeAnyFailure() {
    IrcTiming t;
    t.retryFirstMs = 50;
    t.retryMaxMs = 200;
    SetIrcTimingForTest(t);
    QVERIFY(startServer("self.pem", "self.key"));
    QStringList failures;
    loadBot(
        server->sslPort,
        {{"ircssl", "1"}, {"ircreconnect", "1"}, {"ircfingerprint", tls.fingerprint("ca.pem")}});
    connect(&irc->Link(), &IrcLink::failed, [&](const QString& why) { failures << why; });
    QTRY_VERIFY_WITH_TIMEOUT(failures.size() >= 3, 15000);
    for (const QString& why : failures)
        QVERIFY2(why.startsWith(QLatin1String("TLS error: ")), qPrintable(why));
    QVERIFY(irc->Link().Busy());
    QVERIFY(sent.isEmpty());
    QVERIFY(irc->ircStatus->toolTip().startsWith(QLatin1String("TLS error: ")));
    irc->ircDisconnect_Click();
    QCOMPARE(status(), QStringLiteral("Disconnected"));
}

void TestIrcTls::endsAsOnAPlainLink_data() {
    // The server stops, or refuses the password: over TLS the bot says what a
    // plain link says, not that the handshake failed.
    QTest::addColumn<bool>("tlsLink");
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<QString>("ending");   // the status
    QTest::addColumn<QString>("failure");  // how the reason begins
    for (const bool tlsLink : {false, true}) {
        const QByteArray kind = tlsLink ? "TLS" : "plain";
        QTest::newRow(kind + ": the server stops") << tlsLink << false << "Disconnected"
                                                   << "the server closed the connection";
        QTest::newRow(kind + ": wrong password")
            << tlsLink << true << "Wrong password"
            << "the server refused the password: Access denied: Bad password?";
    }
}

void TestIrcTls::endsAsOnAPlainLink() {
    QFETCH(bool, tlsLink);
    QFETCH(bool, wrongPassword);
    QFETCH(QString, ending);
    QFETCH(QString, failure);
    QVERIFY(startServer("self.pem", "self.key", "sesame"));
    QList<QPair<QString, QString>> settings = {
        {"ircpassword", wrongPassword ? "barley" : "sesame"}};
    if (tlsLink)
        settings << QPair<QString, QString>("ircssl", "1")
                 << QPair<QString, QString>("ircfingerprint", tls.fingerprint("self.pem"));
    QStringList failures;
    loadBot(tlsLink ? server->sslPort : server->port, settings);
    connect(&irc->Link(), &IrcLink::failed, [&](const QString& why) { failures << why; });
    if (!wrongPassword) {
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 15000);
        QCOMPARE(irc->Link().ws->isEncrypted(), tlsLink);
        server->stop();
    }
    QTRY_COMPARE_WITH_TIMEOUT(status(), ending, 15000);
    const QString reason = failures.isEmpty() ? irc->Link().LastFailure() : failures.last();
    QVERIFY2(reason.startsWith(failure), qPrintable(reason));
    QVERIFY2(!reason.contains(QLatin1String("TLS")), qPrintable(reason));
}

void TestIrcTls::tlsAskedForInOtherWords_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("yes") << "yes";
    QTest::newRow("true") << "true";
    QTest::newRow("on") << "on";
}

void TestIrcTls::tlsAskedForInOtherWords() {
    // The program with TLS material and a password, TLS asked for in a word
    // that is not 1, in front of the server's TLS port: start-up refuses the
    // settings, and nothing at all goes to the server.
    QFETCH(QString, value);
    QVERIFY(startServer("self.pem", "self.key", "sesame"));
    TcpRelay relay(server->sslPort);
    QVERIFY(relay.listening());
    QTemporaryDir dir;
    QVERIFY(WriteFile(dir.filePath("guidef.xml"),
                      "<gui><window defaultcondition='a'/><conditions>"
                      "<entry name='a' x='0' y='0' w='200' h='100'/></conditions></gui>"));
    QVERIFY(WriteFile(dir.filePath("settings.xml"),
                      "<settings>\n"
                      "<entry name='ircserver' value='127.0.0.1'/>\n"
                      "<entry name='ircport' value='" +
                          QByteArray::number(relay.port()) +
                          "'/>\n"
                          "<entry name='ircconnect' value='1'/>\n"
                          "<entry name='ircpassword' value='sesame'/>\n"
                          "<entry name='ircfingerprint' value='" +
                          tls.fingerprint("self.pem") +
                          "'/>\n"
                          "<entry name='ircssl' value='" +
                          value.toUtf8() +
                          "'/>\n"
                          "<entry name='url' value=''/>\n"
                          "</settings>\n"));
    QProcess program;
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(OVERLAY_EXECUTABLE), {});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QByteArray err = program.readAllStandardError();
    // (The element's attributes are shown in no particular order.)
    QVERIFY2(err.contains("overlay: settings.xml:7:1: element <entry "), err.constData());
    QVERIFY2(err.contains(">: ircssl is \"" + value.toUtf8() + "\": 1 speaks TLS"),
             err.constData());
    QVERIFY(!err.contains("sesame"));
    // Nothing was sent, in clear or otherwise.
    QVERIFY(relay.fromClient.isEmpty());
    QVERIFY(!server->log().contains("PASS"));
}

OVERLAY_TEST_MAIN(TestIrcTls)
#include "tst_irctls.moc"
