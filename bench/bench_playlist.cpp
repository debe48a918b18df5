// Playlist figures: dropping many files with number prefixes on, deleting
// entries one by one from the middle of a long list, and the gap between two
// titles in continuous play with the real media framework.
//
// Run by hand:  QT_QPA_PLATFORM=offscreen build/bench/bench_playlist

#include "QtMediaPlayer.h"
#include "ScreenFixture.h"
#include "main/MediaSupport.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>
#include <algorithm>
#include <cstdio>

namespace {

const QByteArray kGuidef =
    "<gui><window defaultcondition='a'>"
    "<elem type='playlist' condition='a' x='0' y='0' w='400' h='300'/>"
    "<elem type='wmp' condition='a' x='400' y='0' w='240' h='180'/>"
    "</window><conditions><entry name='a' x='0' y='0' w='640' h='320'/></conditions></gui>";

// Drops the files onto the list the way a drag from a file manager arrives.
void drop(QListWidget* list, const QStringList& files) {
    QList<QUrl> urls;
    urls.reserve(files.size());
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = list->viewport();
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

QStringList names(int n) {
    QStringList files;
    files.reserve(n);
    for (int i = 0; i < n; ++i)
        files << QStringLiteral("/srv/media/title-%1.wav").arg(i, 5, 10, QLatin1Char('0'));
    return files;
}

double dropMs(ScreenFixture& f, int n) {
    ExecuteAction("delall");
    const QStringList files = names(n);
    QElapsedTimer t;
    t.start();
    drop(f->Playlist, files);
    const double ms = t.nsecsElapsed() / 1e6;
    if (f->Playlist->count() != n ||
        !f->Playlist->item(n - 1)->text().startsWith(QString::number(n) + ' '))
        std::fprintf(stderr, "bench: the drop went wrong\n");
    return ms;
}

double deleteMs(ScreenFixture& f, int n, int deletions) {
    ExecuteAction("delall");
    drop(f->Playlist, names(n));
    f->Playlist->setCurrentRow(n / 2);
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < deletions; ++k)
        ExecuteAction("del");
    const double ms = t.nsecsElapsed() / 1e6;
    const int last = f->Playlist->count() - 1;
    if (last != n - deletions - 1 ||
        !f->Playlist->item(last)->text().startsWith(QString::number(last + 1) + ' '))
        std::fprintf(stderr, "bench: the deletions went wrong\n");
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void gaps(ScreenFixture& f, int transitions) {
    auto* player = qobject_cast<QtMediaPlayer*>(f->WMP);
    const int titles = transitions + 1;
    QStringList files;
    for (int i = 0; i < titles; ++i) {
        const QString path = f.cwd.filePath(QStringLiteral("tone%1.wav").arg(i));
        WriteFile(path, ToneWav(120, 440 + 20 * i));
        files << path;
    }
    ExecuteAction("delall");
    drop(f->Playlist, files);
    f->Playlist->setCurrentRow(0);

    QElapsedTimer clock;
    clock.start();
    qint64 endedAt = -1;
    std::vector<double> toPlaying;
    std::vector<double> toBuffered;
    bool waitPlaying = false;
    bool waitBuffered = false;
    QObject::connect(player, &QtMediaPlayer::mediaStatusChanged, player,
                     [&](QMediaPlayer::MediaStatus s) {
                         if (s == QMediaPlayer::EndOfMedia) {
                             endedAt = clock.nsecsElapsed();
                             waitPlaying = waitBuffered = true;
                         } else if (s == QMediaPlayer::BufferedMedia && waitBuffered) {
                             toBuffered.push_back((clock.nsecsElapsed() - endedAt) / 1e6);
                             waitBuffered = false;
                         }
                     });
    QObject::connect(player, &QtMediaPlayer::playbackStateChanged, player,
                     [&](QMediaPlayer::PlaybackState s) {
                         if (s == QMediaPlayer::PlayingState && waitPlaying) {
                             toPlaying.push_back((clock.nsecsElapsed() - endedAt) / 1e6);
                             waitPlaying = false;
                         }
                     });
    QSignalSpy ends(player, &MediaPlayer::EndOfStream);
    ExecuteAction("play");
    // Every title ends once; the last end clears the marker.
    for (int i = 0; i < titles && ends.wait(10000);)
        i = int(ends.count());
    ExecuteAction("play");
    if (int(toPlaying.size()) != transitions || int(toBuffered.size()) != transitions) {
        std::printf("gap: only %zu of %d transitions seen\n", toPlaying.size(), transitions);
        if (toPlaying.empty() || toBuffered.empty())
            return;
    }
    std::printf(
        "gap, end of a title to the next title playing (median of %zu): %.2f ms "
        "(min %.2f, max %.2f)\n",
        toPlaying.size(), median(toPlaying), *std::min_element(toPlaying.begin(), toPlaying.end()),
        *std::max_element(toPlaying.begin(), toPlaying.end()));
    std::printf(
        "gap, end of a title to the next title's data flowing (median of %zu): %.2f ms "
        "(min %.2f, max %.2f)\n",
        toBuffered.size(), median(toBuffered),
        *std::min_element(toBuffered.begin(), toBuffered.end()),
        *std::max_element(toBuffered.begin(), toBuffered.end()));
}

}  // namespace

int main(int argc, char* argv[]) {
    PrepareQuietAudio();
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    ScreenFixture f(kGuidef);
    if (!f.load()) {
        std::fprintf(stderr, "bench: the screen did not load\n");
        return 1;
    }
    gNumPrefixes = true;

    // The best of three runs of each, since the machine may be busy otherwise.
    const int runs = 3;
    for (int n : {5000, 10000, 20000}) {
        double ms = dropMs(f, n);
        for (int r = 1; r < runs; ++r)
            ms = std::min(ms, dropMs(f, n));
        std::printf("drop %6d files, number prefixes on: %9.1f ms  (%.2f ms per 1000)\n", n, ms,
                    ms / n * 1000);
    }
    for (int n : {5000, 10000, 20000}) {
        double ms = deleteMs(f, n, 1000);
        for (int r = 1; r < runs; ++r)
            ms = std::min(ms, deleteMs(f, n, 1000));
        std::printf(
            "del 1000 entries from the middle of %6d: %9.1f ms  (%.2f us per del and "
            "1000 entries)\n",
            n, ms, ms / 1000 / n * 1000 * 1000);
    }
    gaps(f, 20);
    return 0;
}
