// Many screens in one process: a real IRC link and the remote commands each,
// on displays without widgets, spread over three linked ngircd servers, all
// moved by one operator's lines.

#include "Commands.h"
#include "IrcLink.h"
#include "IrcTestSupport.h"
#include "ModelDisplay.h"

#include <QTest>
#include <memory>
#include <vector>

namespace {

// One simulated screen.
struct Bot {
    std::unique_ptr<IrcLink> link;
    std::unique_ptr<ModelDisplay> display;
    std::unique_ptr<RemoteCommands> commands;
};

}  // namespace

class TestIrcModelFleet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandsReachEveryServer_data();
    void commandsReachEveryServer();
    void othersAreNotObeyed();
    void aRestartedServersBotsComeBack();

private:
    bool allJoined() const;
    // How often the operator has seen bot number `bot` join.
    int joinsSeen(int bot) const;

    std::unique_ptr<NgircdNetwork> network;
    std::unique_ptr<IrcTestClient> op;
    std::vector<Bot> bots;
};

void TestIrcModelFleet::initTestCase() {
    if (!NgircdServer::available())
        QSKIP("ngircd is not installed (scripts/setup installs it)");
}

void TestIrcModelFleet::init() {
    network = std::make_unique<NgircdNetwork>(3);
    QString error;
    QVERIFY2(network->start(&error), qPrintable(error));
    op = std::make_unique<IrcTestClient>(QStringLiteral("op"));
    QVERIFY(op->logOn(network->server(0).port));
    op->sendLine("JOIN #all");
    QVERIFY(op->waitFor("JOIN :#all"));
    // Two bots on each server.
    for (int i = 0; i < 6; ++i) {
        Bot bot;
        bot.link = std::make_unique<IrcLink>();
        bot.display = std::make_unique<ModelDisplay>(QStringList{"day", "night"});
        bot.commands = std::make_unique<RemoteCommands>(bot.link.get(), bot.display.get());
        bot.link->Server = QStringLiteral("127.0.0.1");
        bot.link->Port = QString::number(network->server(i % 3).port);
        bot.link->Nickname = QStringLiteral("scr%1").arg(i);
        bot.link->Channel = QStringLiteral("#all");
        bot.link->Operators = QStringLiteral("op!*@*");
        bot.link->Reconnect = true;
        bot.link->Connect();
        bots.push_back(std::move(bot));
    }
    QTRY_VERIFY_WITH_TIMEOUT(allJoined(), 30000);
    // The operator has seen every bot join, wherever it is: the servers know
    // where to pass the channel's lines.
    for (int i = 0; i < 6; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(joinsSeen(i), 1, 10000);
}

int TestIrcModelFleet::joinsSeen(int bot) const {
    return int(
        op->received.count(":scr" + QByteArray::number(bot) + "!~zunbot@localhost JOIN :#all"));
}

void TestIrcModelFleet::cleanup() {
    bots.clear();
    op.reset();
    network.reset();
}

bool TestIrcModelFleet::allJoined() const {
    for (const Bot& bot : bots) {
        if (bot.link->State() != IrcState::Joined)
            return false;
    }
    return true;
}

void TestIrcModelFleet::commandsReachEveryServer_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");

    QTest::newRow("condition") << QByteArray("!condition night") << "night"
                               << ""
                               << "condition:night";
    QTest::newRow("condition in capitals") << QByteArray("!condition NIGHT") << "night"
                                           << ""
                                           << "condition:NIGHT";
    // A name the screens do not have changes nothing, but it is carried out.
    QTest::newRow("unknown condition") << QByteArray("!condition dusk") << ""
                                       << ""
                                       << "condition:dusk";
    QTest::newRow("add") << QByteArray("!add Hello from IRC") << ""
                         << "Hello from IRC\n"
                         << "Hello from IRC";
}

void TestIrcModelFleet::commandsReachEveryServer() {
    QFETCH(QByteArray, line);
    QFETCH(QString, condition);
    QFETCH(QString, text);
    QFETCH(QString, logged);

    const qint64 sentAt = ModelDisplay::NowNs();
    op->sendLine("PRIVMSG #all :" + line);
    for (const Bot& bot : bots)
        QTRY_COMPARE_WITH_TIMEOUT(bot.display->Log().size(), size_t(1), 10000);
    for (const Bot& bot : bots) {
        const ModelDisplay::Record& record = bot.display->Log().front();
        QCOMPARE(record.argument, logged);
        QVERIFY(record.atNs >= sentAt);
        QVERIFY(record.atNs <= ModelDisplay::NowNs());
        QCOMPARE(bot.display->Condition(), condition);
        QCOMPARE(bot.display->ConditionChanges(), condition.isEmpty() ? 0 : 1);
        QCOMPARE(bot.display->Text(), text);
    }
}

void TestIrcModelFleet::othersAreNotObeyed() {
    IrcTestClient mallory(QStringLiteral("mallory"));
    QVERIFY(mallory.logOn(network->server(2).port));
    mallory.sendLine("JOIN #all");
    QVERIFY(mallory.waitFor("JOIN :#all"));
    mallory.sendLine("PRIVMSG #all :!condition night");
    QVERIFY(op->waitFor(":mallory!~tester@localhost PRIVMSG #all :!condition night"));
    // The operator's line after it reaches every bot after it, so that the
    // bots have seen mallory's by then.
    op->sendLine("PRIVMSG #all :!add after");
    for (const Bot& bot : bots) {
        QTRY_COMPARE_WITH_TIMEOUT(bot.display->Text(), QStringLiteral("after\n"), 10000);
        QCOMPARE(bot.display->Log().size(), size_t(1));
        QCOMPARE(bot.display->Condition(), QString());
    }
}

void TestIrcModelFleet::aRestartedServersBotsComeBack() {
    // The third server goes away: its bots lose the link, the others stay.
    network->stop(2);
    QTRY_VERIFY_WITH_TIMEOUT(
        bots[2].link->State() != IrcState::Joined && bots[5].link->State() != IrcState::Joined,
        10000);
    for (int i : {0, 1, 3, 4})
        QCOMPARE(bots[size_t(i)].link->State(), IrcState::Joined);
    // Back on its port and linked again: its bots join with the link's own
    // back-off and obey the operator on the first server again.
    QString error;
    QVERIFY2(network->startAgain(2, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(allJoined(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(joinsSeen(2), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(joinsSeen(5), 2, 10000);
    op->sendLine("PRIVMSG #all :!condition night");
    for (const Bot& bot : bots)
        QTRY_COMPARE_WITH_TIMEOUT(bot.display->Condition(), QStringLiteral("night"), 10000);
}

QTEST_GUILESS_MAIN(TestIrcModelFleet)
#include "tst_ircmodelfleet.moc"
