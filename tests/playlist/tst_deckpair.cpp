// The two decks' rules without a media framework: opening, prerolling the cue,
// starting ahead, the switch at a title's end, failures and stopping. Each row
// is a script of what a player tells and asks, with what the rules answered
// and where the decks stand at the end.

#include "DeckPair.h"

#include <QSet>
#include <QTest>

namespace {

// Gives the names that describe() shows; "?" comes only for a value outside the listed states.
QString stateName(DeckState state) {
    switch (state) {
        case DeckState::Idle:
            return "idle";
        case DeckState::Prerolling:
            return "prerolling";
        case DeckState::Ready:
            return "ready";
        case DeckState::Starting:
            return "starting";
        case DeckState::Playing:
            return "playing";
        case DeckState::Ended:
            return "ended";
        case DeckState::Failed:
            return "failed";
    }
    return "?";
}

// Gives the names used in run()'s answers; "?" comes only for a value outside the enumeration.
QString outcomeName(DeckPair::Outcome outcome) {
    switch (outcome) {
        case DeckPair::Outcome::Ignored:
            return "ignored";
        case DeckPair::Outcome::TitleEnded:
            return "title ended";
        case DeckPair::Outcome::Ahead:
            return "ahead";
        case DeckPair::Outcome::CueFailed:
            return "cue failed";
    }
    return "?";
}

// Builds "file:state", adding " cued" and " started" when those flags are set. An idle deck
// without a file gives ":idle".
QString describe(const DeckPair::Deck& deck) {
    QString text = deck.file + u':' + stateName(deck.state);
    if (deck.cued)
        text += " cued";
    if (deck.started)
        text += " started";
    return text;
}

// Where the decks stand: "current | waiting | open" (or "closed").
QString describe(const DeckPair& pair) {
    // For example, after kBReady this gives "a:playing | b:ready cued | open".
    return describe(pair.Current()) + " | " + describe(pair.Waiting()) + " | " +
           (pair.IsOpen() ? "open" : "closed");
}

// Runs the steps, separated by "; ", and returns what each answered,
// separated the same way (steps that answer nothing leave nothing):
//   open F          Open: "load", "load, drop", "unplayable", "cued",
//                   "cued ahead", "cued ended"; ", cut" when a title was open
//   cue F,G         Cue: "stop ahead" when the deck started ahead is to stop
//   serve           Serve: "load F", "release", nothing; "refused F" first
//   loaded cur|wait, ended cur|wait, failed cur|wait: the outcome
//   handover        starts the waiting deck ahead when it may: "ahead" or "no"
//   stop            Stop: "stop ahead" when the deck started ahead is to stop
//   end             EndTitle
// Files whose names begin with "bad" cannot be handed to the framework.
QString run(DeckPair& pair, const QString& script) {
    QStringList answers;
    // Steps are split on "; " exactly, so in "cue ; serve" the first step is "cue " with a
    // trailing space, not an empty step that would be dropped.
    const QStringList steps = script.split(QStringLiteral("; "), Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        // The first word picks the step, and arg is everything after the first space. So "cue b,c"
        // gives "b,c", and "cue " gives an empty arg.
        const QString word = step.section(u' ', 0, 0);
        const QString arg = step.section(u' ', 1);
        // "cur" picks the current deck and anything else the waiting one. The index is taken
        // before the step runs, and only loaded, ended and failed use it.
        const int deck = arg == u"cur" ? pair.CurrentIndex() : pair.WaitingIndex();
        if (word == u"open") {
            const DeckPair::Opening o = pair.Open(arg);
            QString a;
            switch (o.how) {
                case DeckPair::Opened::Load:
                    a = o.dropWaiting ? "load, drop" : "load";
                    break;
                case DeckPair::Opened::Unplayable:
                    a = "unplayable";
                    break;
                case DeckPair::Opened::Cued:
                    // An end ahead outranks a start ahead: a deck that started ahead and has
                    // already ended answers "cued ended".
                    a = o.endedAhead ? "cued ended" : o.startedAhead ? "cued ahead" : "cued";
                    break;
            }
            // ", cut" follows whatever was answered, as in "load, drop, cut" when another title
            // replaces a playing one while a preroll waits.
            answers << (o.cutting ? a + ", cut" : a);
        } else if (word == u"cue") {
            // SkipEmptyParts turns an empty arg into an empty list, the cue that lets go of the
            // prerolled title.
            if (pair.Cue(arg.split(u',', Qt::SkipEmptyParts)))
                answers << "stop ahead";
        } else if (word == u"serve") {
            // The callback stands for handing a file to the framework. A non-empty text is the
            // reason it cannot be handed over; an empty string means it can.
            const DeckPair::Serving s = pair.Serve([](const QString& file) {
                return file.startsWith(u"bad") ? QStringLiteral("no such file") : QString();
            });
            // Refused files are answered first, in cue order, before the load or release that
            // results.
            for (const auto& refused : s.refused)
                answers << "refused " + refused.first;
            if (s.action == DeckPair::Serving::Action::Load)
                answers << (s.replacing ? "load " + s.file + " instead" : "load " + s.file);
            else if (s.action == DeckPair::Serving::Action::Release)
                answers << "release";
        } else if (word == u"loaded") {
            pair.Loaded(deck);
        } else if (word == u"ended") {
            answers << outcomeName(pair.Ended(deck));
        } else if (word == u"failed") {
            answers << outcomeName(pair.Failed(deck));
        } else if (word == u"handover") {
            // The pair is told of a start ahead only after it has said one is possible.
            const bool possible = pair.HandoverPossible();
            if (possible)
                pair.StartedAhead();
            answers << (possible ? "ahead" : "no");
        } else if (word == u"stop") {
            if (pair.Stop())
                answers << "stop ahead";
        } else if (word == u"end") {
            pair.EndTitle();
        } else {
            // qFail records the failure, but the loop goes on with the remaining steps.
            QTest::qFail(qPrintable("unknown step " + step), __FILE__, __LINE__);
        }
    }
    // Steps that answer nothing add no entry, so "open a; loaded cur" answers just "load".
    return answers.join("; ");
}

// a plays with b and c expected after it; b is prerolled and ready.
const QString kBReady = "open a; cue b,c; loaded cur; serve; loaded wait";

}  // namespace

class TestDeckPair : public QObject {
    Q_OBJECT
private slots:
    void transitions_data();
    void transitions();
    void titlesCountOpenings();
};

// Each row's answers come from run() and its decks from describe(), both compared after the whole
// script has run.
void TestDeckPair::transitions_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QString>("decks");  // current | waiting | open

    QTest::newRow("a title opened cold") << "open a"
                                         << "load"
                                         << "a:starting | :idle | open";
    QTest::newRow("loaded, it plays") << "open a; loaded cur"
                                      << "load"
                                      << "a:playing | :idle | open";
    // Serving while a is still starting answers nothing, because no preroll happens before the
    // current title plays.
    QTest::newRow("no preroll before the current title plays") << "open a; cue b; serve"
                                                               << "load"
                                                               << "a:starting | :idle | open";
    QTest::newRow("the next title prerolls once the current one plays")
        << "open a; cue b,c; loaded cur; serve"
        << "load; load b"
        << "a:playing | b:prerolling cued | open";
    // Traces kBReady: "open a" answers load, then "cue b,c" and "loaded cur" answer nothing,
    // "serve" loads b, and "loaded wait" makes b ready; hence "load; load b".
    QTest::newRow("serving again keeps it") << kBReady + "; serve"
                                            << "load; load b"
                                            << "a:playing | b:ready cued | open";
    // Refused files are passed over in order until one can be handed over.
    QTest::newRow("files that cannot be handed over are passed over")
        << "open a; cue bad1,bad2,c; loaded cur; serve"
        << "load; refused bad1; refused bad2; load c"
        << "a:playing | c:prerolling cued | open";
    // A file once refused opens straight away as unplayable, with no load, and the decks stay as
    // they were.
    QTest::newRow("and open at once as failed")
        << "open a; cue bad1,c; loaded cur; serve; ended cur; end; open bad1"
        << "load; refused bad1; load c; title ended; unplayable"
        << "a:ended | c:prerolling cued | open";
    // A cue that puts c first replaces the prerolled b with c.
    QTest::newRow("a new cue puts another title first") << kBReady + "; cue c; serve"
                                                        << "load; load b; load c instead"
                                                        << "a:playing | c:prerolling cued | open";
    QTest::newRow("an empty cue lets go of the title") << kBReady + "; cue ; serve"
                                                       << "load; load b; release"
                                                       << "a:playing | :idle | open";

    // The switch at the end of a title.
    QTest::newRow("the end of the current title") << kBReady + "; ended cur"
                                                  << "load; load b; title ended"
                                                  << "a:ended | b:ready cued | open";
    // The decks swap roles: the prerolled b becomes current without a new load, and the ended a
    // becomes the waiting deck.
    QTest::newRow("opening the prerolled title switches the decks")
        << kBReady + "; ended cur; end; open b"
        << "load; load b; title ended; cued"
        << "b:playing | a:ended | open";
    // Opened while still prerolling, b answers "cued". The later "loaded cur" now refers to b's
    // deck, which then plays.
    QTest::newRow("still prerolling when opened: it starts once loaded")
        << "open a; cue b; loaded cur; serve; ended cur; end; open b; loaded cur"
        << "load; load b; title ended; cued"
        << "b:playing | a:ended | open";
    // Because b is already running, the opening answers "cued ahead".
    QTest::newRow("started ahead of the current title's end")
        << kBReady + "; handover; ended cur; end; open b"
        << "load; load b; ahead; title ended; cued ahead"
        << "b:playing | a:ended | open";
    // The deck started ahead reports its own end as "ahead", and the later opening answers "cued
    // ended".
    QTest::newRow("started ahead and ended before it was opened")
        << kBReady + "; handover; ended wait; ended cur; end; open b"
        << "load; load b; ahead; ahead; title ended; cued ended"
        << "b:ended | a:ended | open";
    // A waiting deck that is still prerolling is not ready, so handover answers "no".
    QTest::newRow("no start ahead before the waiting deck is ready")
        << "open a; cue b; loaded cur; serve; handover"
        << "load; load b; no"
        << "a:playing | b:prerolling cued | open";
    // Opening x drops the ready b and cuts a. With x still starting, no start ahead is possible.
    QTest::newRow("no start ahead while the current title loads")
        << "open a; cue b; loaded cur; serve; loaded wait; open x; handover"
        << "load; load b; load, drop, cut; no"
        << "x:starting | b:idle | open";
    // A cue that does not hold b stops the deck started ahead, which goes idle and loses its file.
    QTest::newRow("a new cue without it stops the deck started ahead")
        << kBReady + "; handover; cue c"
        << "load; load b; ahead; stop ahead"
        << "a:playing | b:idle | open";
    // The started deck stays as it is when the new cue still has b first.
    QTest::newRow("a new cue with it first keeps it")
        << kBReady + "; handover; cue b,x"
        << "load; load b; ahead"
        << "a:playing | b:playing cued started | open";

    // Opening another title than the prerolled one.
    QTest::newRow("opening another title cuts the current one and drops the preroll")
        << kBReady + "; open x"
        << "load; load b; load, drop, cut"
        << "x:starting | b:idle | open";
    // The prerolled b takes over while a plays: the answer is "cued" with ", cut", and a goes
    // idle.
    QTest::newRow("opening the prerolled title while the current one plays")
        << kBReady + "; open b"
        << "load; load b; cued, cut"
        << "b:playing | a:idle | open";

    // Failures.
    QTest::newRow("the current title fails, once")
        << "open a; loaded cur; failed cur; end; failed cur"
        << "load; title ended; ignored"
        << "a:failed | :idle | closed";
    // The failed b is remembered as unplayable: serving moves on to c, and opening b later answers
    // "unplayable".
    QTest::newRow("the prerolled title fails: remembered, the next one prerolls")
        << kBReady + "; failed wait; serve; ended cur; end; open b"
        << "load; load b; cue failed; load c; title ended; unplayable"
        << "a:ended | c:prerolling cued | open";
    // Once a cue without b has come, the failure is forgotten, and b loads again when it is cued
    // anew.
    QTest::newRow("a failed preroll is forgotten once no longer expected")
        << kBReady + "; failed wait; cue c; cue b; serve"
        << "load; load b; cue failed; load b"
        << "a:playing | b:prerolling cued | open";
    // Neither deck holds a title, so the report changes nothing and the pair stays closed.
    QTest::newRow("a failure of an idle deck is nobody's") << "failed wait"
                                                           << "ignored"
                                                           << ":idle | :idle | closed";

    // Stopping.
    QTest::newRow("stop: no end is reported") << "open a; loaded cur; stop; ended cur"
                                              << "load; ignored"
                                              << "a:idle | :idle | closed";
    // Stop answers "stop ahead" because b had been started ahead, and both decks end idle.
    QTest::newRow("stop also stops the deck started ahead") << kBReady + "; handover; stop"
                                                            << "load; load b; ahead; stop ahead"
                                                            << "a:idle | b:idle | closed";
    // A preroll that was never started stays ready and cued after the stop.
    QTest::newRow("stop keeps a preroll that was not started") << kBReady + "; stop"
                                                               << "load; load b"
                                                               << "a:idle | b:ready cued | closed";
}

void TestDeckPair::transitions() {
    QFETCH(QString, script);
    QFETCH(QString, answers);
    QFETCH(QString, decks);
    // Each row starts from a fresh pair, so no title count or remembered failure carries over.
    DeckPair pair;
    QCOMPARE(run(pair, script), answers);
    QCOMPARE(describe(pair), decks);
}

void TestDeckPair::titlesCountOpenings() {
    // A report carries the title it was made for; it is dropped when another
    // title has been opened since.
    DeckPair pair;
    run(pair, "open a; loaded cur");
    // EndTitle returns the title it closed, and Title() still reports that title afterwards.
    const quint64 first = pair.EndTitle();
    QCOMPARE(first, pair.Title());
    QVERIFY(!pair.IsOpen());
    run(pair, "open b");
    // Each opening gives a new title number, so a report made for the first title no longer
    // matches.
    QVERIFY(pair.Title() != first);
    QCOMPARE(pair.File(), "b");
    QVERIFY(pair.IsOpen());
}

// Runs the tests under a core application only, with no GUI.
QTEST_GUILESS_MAIN(TestDeckPair)
#include "tst_deckpair.moc"
