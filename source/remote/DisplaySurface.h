#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

// The entry that plays, as the playlist shows it.
struct PlayState {
    int position = -1;  // 0-based index of the entry that plays; -1 none
    int count = 0;      // entries in the playlist
    QString file;       // that entry's file name, without number and marker
};

// The display as the remote side sees it: a few queries of what is shown and
// what plays, and the operations that change it. The main window's display
// (CDisplay) is one; a model without widgets stands in for it where many
// screens are simulated in one process.
class DisplaySurface {
public:
    virtual ~DisplaySurface();

    // The display of the main window while there is one; nullptr otherwise.
    static DisplaySurface* Current();
    // Who finds the current display; the main window sets it while it exists.
    using Locator = DisplaySurface* (*)();
    static void SetLocator(Locator locator);
    // Seconds since the program started.
    static qint64 UptimeSeconds();

    // Queries.
    virtual QString Condition() const = 0;  // the condition applied last; empty before the first
    virtual PlayState Playing() const = 0;
    virtual bool Loop() const = 0;
    virtual QString Page() const = 0;  // the address of the web page shown
    // The schedule's next entry: "HH:MM ACTION"; empty when nothing is due.
    virtual QString NextScheduled() const = 0;
    virtual int EntryCount() const = 0;
    // Media by address: whether the media cache takes an address, and how
    // many downloads are under way.
    virtual bool MediaAddressAllowed(const QString& address) const = 0;
    virtual int MediaFetching() const = 0;
    // The text RestoreText would bring back.
    virtual QString SavedText() const = 0;

    // Operations.
    // Carries out one action string (the toolbar's vocabulary).
    virtual void Act(const QString& action) = 0;
    virtual void AddText(const QString& text) = 0;
    virtual void ClearText() = 0;
    virtual void RestoreText() = 0;
    // Appends playlist entries; those added under a media root are checked
    // against it again whenever the player opens them.
    virtual void AddEntries(const QStringList& names, const QString& mediaRoot = QString()) = 0;
    // Removes the entry at a 0-based index; nothing for an index outside.
    virtual void DeleteEntry(int index) = 0;
    // Starts continuous play in the play condition, also when it is on already.
    virtual void Play() = 0;
    // Ends continuous play and stops the title at once.
    virtual void Stop() = 0;
    // Reads what the screen shows; `done` gets the picture (null when the
    // screen cannot be read) from the event loop, unless `context` went first.
    virtual void GrabScreen(QObject* context, std::function<void(const QImage&)> done) = 0;
};
