#pragma once

// A display without widgets: it keeps what the remote commands change and
// when each operation came, so that many screens can be simulated in one
// process, with a real IRC link each.

#include "DisplaySurface.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class ModelDisplay : public DisplaySurface {
public:
    // The operations of the display, as the log records them.
    enum class Operation {
        Act,
        AddText,
        ClearText,
        RestoreText,
        AddEntries,
        DeleteEntry,
        Play,
        Stop,
        GrabScreen,
    };
    struct Record {
        Operation operation;
        QString argument;  // the action, the text, the names (joined by line feeds), the index
        qint64 atNs;       // NowNs() when it came
    };

    // The conditions the screen has (compared in lower case, as the actions
    // apply them); empty: every name is one.
    explicit ModelDisplay(QStringList conditions = {});

    // Nanoseconds on the monotonic clock (CLOCK_MONOTONIC, as steady_clock).
    static qint64 NowNs();

    // Queries.
    QString Condition() const override { return m_condition; }
    PlayState Playing() const override;
    bool Loop() const override { return m_loop; }
    QString Page() const override { return m_page; }
    QString NextScheduled() const override { return QString(); }
    int EntryCount() const override { return int(m_entries.size()); }
    bool MediaAddressAllowed(const QString& address) const override;
    int MediaFetching() const override { return 0; }
    QString SavedText() const override { return m_saved; }

    // Operations.
    void Act(const QString& action) override;
    void AddText(const QString& text) override;
    void ClearText() override;
    void RestoreText() override;
    void AddEntries(const QStringList& names, const QString& mediaRoot = QString()) override;
    void DeleteEntry(int index) override;
    void Play() override;
    void Stop() override;
    // A model shows nothing: the picture is a null image, from the event loop.
    void GrabScreen(QObject* context, std::function<void(const QImage&)> done) override;

    // What the model holds besides the queries.
    QString Text() const { return m_text; }
    const QStringList& Entries() const { return m_entries; }
    bool ContinuousPlay() const { return m_playing; }
    int Refreshes() const { return m_refreshes; }
    // When a condition was last applied (NowNs), and how often one has been;
    // -1 and 0 before the first.
    qint64 ConditionChangedAtNs() const { return m_conditionChangedAt; }
    int ConditionChanges() const { return m_conditionChanges; }

    // Every operation in the order they came.
    const std::vector<Record>& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }
    // Whether operations are logged (a fleet of thousands may not want them all).
    bool Logging = true;
    // Called after each operation has taken effect.
    std::function<void(const Record&)> OnOperation;
    // Called when a condition has been applied.
    std::function<void(const QString& condition)> OnConditionChanged;

    // The address of the web page; set by the one who plays the screen.
    void SetPage(const QString& page) { m_page = page; }
    // The address prefixes that "media by address" takes; empty: none.
    QStringList MediaUrls;

private:
    void note(Operation operation, const QString& argument);
    void applyCondition(const QString& name);

    QStringList m_conditions;
    QString m_condition;
    qint64 m_conditionChangedAt = -1;
    int m_conditionChanges = 0;
    QString m_text;
    QString m_saved;
    QStringList m_entries;
    int m_position = -1;  // the entry that plays
    bool m_playing = false;
    bool m_loop = false;
    QString m_page;
    int m_refreshes = 0;
    std::vector<Record> m_log;
};
