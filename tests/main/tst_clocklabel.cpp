// The clock's label on a real X server: a new time repaints the characters
// that changed, inside the clock's rectangle and nowhere else, and shows the
// same pixels a fresh label with that time shows.

#include "ScreenFixture.h"

#include "ClockLabel.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// The widgets painted, and the union of what was painted in window
// coordinates.
class PaintRecorder : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            painted << widget;
            const QRect rect = static_cast<QPaintEvent*>(event)->rect();
            area |= QRect(widget->mapTo(widget->window(), rect.topLeft()), rect.size());
        }
        return false;
    }
    QList<QWidget*> painted;
    QRect area;
};

}  // namespace

class TestClockLabel : public QObject {
    Q_OBJECT
private slots:
    void tickRepaintsOnlyWhatChanged_data();
    void tickRepaintsOnlyWhatChanged();
};

void TestClockLabel::tickRepaintsOnlyWhatChanged_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The whole label repainted, only a few characters of it, or neither.
    QTest::addColumn<QString>("repainted");
    QTest::newRow("a second") << QString("12:34:56") << QString("12:34:57") << QString("few");
    QTest::newRow("a minute") << QString("12:34:59") << QString("12:35:00") << QString("few");
    QTest::newRow("an hour") << QString("09:59:59") << QString("10:00:00") << QString();
    QTest::newRow("twelve hours, longer")
        << QString("9:59:59 AM") << QString("10:00:00 AM") << QString("whole");
}

void TestClockLabel::tickRepaintsOnlyWhatChanged() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, repainted);
    // The clock over a frame and a line, beside a text box.
    ScreenFixture f(
        "<gui><window defaultcondition='a'>"
        "<elem type='frame' x='5' y='5' w='330' h='70' color='#3C78C8'/>"
        "<elem type='line' x='0' y='40' w='400' h='1' color='#F0B428'/>"
        "<elem type='clock' x='10' y='10' w='320' h='60' color='#FFFFFF'/>"
        "<elem type='textbox' x='10' y='100' w='300' h='100'/>"
        "</window><conditions><entry name='a' x='0' y='0' w='400' h='300'/>"
        "</conditions></gui>");
    QVERIFY(f.load());
    f->TimeDisplay->stop();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* clock = qobject_cast<ClockLabel*>(f->lblTime);
    QVERIFY(clock);
    const QRect place(10, 10, 320, 60);
    QCOMPARE(clock->geometry(), place);

    clock->setTime(before);
    QTRY_VERIFY(ScreenPixels(f.window.get(), place) != QImage());
    QTest::qWait(50);
    const QRect all(0, 0, 400, 300);
    const QImage screenBefore = ScreenPixels(f.window.get(), all);

    PaintRecorder recorder;
    qApp->installEventFilter(&recorder);
    clock->setTime(after);
    QCOMPARE(clock->text(), after);
    QTRY_VERIFY(!recorder.painted.isEmpty());
    QTest::qWait(50);
    qApp->removeEventFilter(&recorder);

    // Only the clock and the window beneath it, inside the clock's place.
    for (QWidget* widget : std::as_const(recorder.painted))
        QVERIFY2(widget == clock || widget == f.window.get(), widget->metaObject()->className());
    QVERIFY(place.contains(recorder.area));
    if (repainted == QLatin1String("whole"))
        QCOMPARE(recorder.area, place);
    else if (repainted == QLatin1String("few"))
        QVERIFY(recorder.area.width() < place.width() / 2);

    // On the screen: the pixels changed inside the clock's place only.
    const QImage screenAfter = ScreenPixels(f.window.get(), all);
    bool changedInside = false;
    for (int y = 0; y < all.height(); ++y) {
        for (int x = 0; x < all.width(); ++x) {
            if (screenAfter.pixel(x, y) == screenBefore.pixel(x, y))
                continue;
            QVERIFY2(recorder.area.contains(x, y),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            changedInside = true;
        }
    }
    QVERIFY(changedInside);

    // The same as the whole label painted afresh with the new time.
    clock->update();
    QTest::qWait(100);
    QCOMPARE(ScreenPixels(f.window.get(), all), screenAfter);
}

OVERLAY_TEST_MAIN(TestClockLabel)
#include "tst_clocklabel.moc"
