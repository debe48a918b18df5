#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>

class FMain;
class WindowGrab;

// The entry that plays, as the playlist shows it.
struct PlayState {
    int position = -1;  // 0-based index of the entry with the play marker; -1 none
    int count = 0;      // entries in the playlist
    QString file;       // that entry's file name, without number and marker
};

// The display as the remote side and the status see it: a few queries of what
// is shown and what plays, and the operations that change it. Everything that
// reaches into the main window's widgets for them is here, so that the callers
// stay free of widgets.
//
// The one instance belongs to the main window and goes with it.
class CDisplay : public QObject {
    Q_OBJECT
public:
    // The display of the main window while it exists; nullptr otherwise.
    static CDisplay* Current();

    // The text box keeps at most this many lines. An add that would make more
    // drops the oldest ones, this many at once: dropping lines costs as much
    // as the box holds, whether one goes or a hundred.
    static constexpr int kMaxTextLines = 1000;
    static constexpr int kDroppedTogether = 100;

    // Queries.
    QString Condition() const;  // the condition applied last; empty before the first
    PlayState Playing() const;
    bool ContinuousPlay() const;
    bool Loop() const;
    QString Page() const;  // the address of the web page shown
    // The schedule's next entry: "HH:MM ACTION" ("HH:MM:SS ..." when written
    // with seconds); empty without a schedule or when nothing is due again.
    QString NextScheduled() const;
    QString Text() const;  // the text box's text
    int EntryCount() const;
    // Media by address: whether the media cache takes an address, and how
    // many downloads are under way.
    bool MediaAddressAllowed(const QString& address) const;
    int MediaFetching() const;
    // Starts reading what the screen shows of the window from the display
    // server; the grab reports the picture when it has it.
    WindowGrab* StartGrab();
    // Seconds since the program started.
    static qint64 UptimeSeconds();

    // Operations.
    // Carries out one action string (the toolbar's vocabulary).
    void Act(const QString& action);
    // Appends the text and a line break to the text box, on the line where the
    // text ends. Costs in proportion to the text added, whatever the box
    // holds, but for the dropping of the oldest lines once the box is full.
    void AddText(const QString& text);
    // Empties the text box.
    void ClearText();
    // Brings back the text box's text from before the last AddText or
    // ClearText; nothing when that was empty.
    void RestoreText();
    // The text RestoreText would bring back.
    QString SavedText() const;
    // Appends playlist entries and gives them their numbers. Entries added
    // under a media root are checked against it again whenever the player
    // opens them (a file or folder may have been made a link meanwhile).
    void AddEntries(const QStringList& names, const QString& mediaRoot = QString());
    // Removes the entry at a 0-based index, as the action "del" does with the
    // selected one; nothing for an index outside the list.
    void DeleteEntry(int index);
    // Starts continuous play in the play condition, also when it is on already.
    void Play();
    // Ends continuous play and stops the title at once.
    void Stop();

private:
    explicit CDisplay(FMain* window);

    void documentChanged();
    void ensureMirror();
    QString materialiseSaved() const;
    void setText(const QString& text);

    FMain* m_window;
    // The text box's lines as this display last wrote them (the text joined
    // with line feeds), so that the text before an AddText can be given
    // without copying the whole text at every add.
    std::deque<QString> m_lines;
    bool m_mirrorValid = false;
    bool m_ownEdit = false;

    // What RestoreText brings back: a whole text, or the undoing of the last
    // AddText (the last line as it was, the lines added, the lines dropped).
    enum class Saved { None, Text, Add };
    Saved m_saved = Saved::None;
    QString m_savedText;
    QString m_lastLineBefore;
    int m_linesAdded = 0;
    QStringList m_dropped;
};
