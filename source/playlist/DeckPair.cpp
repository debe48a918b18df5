#include "DeckPair.h"

namespace {

// The first title of `cue` not known to be unplayable, or an empty text.
QString firstPlayable(const QStringList& cue, const QSet<QString>& unplayable) {
    for (const QString& file : cue) {
        if (!unplayable.contains(file))
            return file;
    }
    return {};
}

}  // namespace

QString DeckPair::CuedFile() const {
    return Waiting().cued ? Waiting().file : QString();
}

void DeckPair::Reset(int index) {
    Deck& d = deck(index);
    d.state = DeckState::Idle;
    d.cued = false;
    d.started = false;
}

DeckPair::Opening DeckPair::Open(const QString& file) {
    ++m_title;
    m_file = file;
    Opening opening;
    opening.cutting = m_open;
    m_open = true;
    // The titles expected up to this one have had their turn.
    const qsizetype expected = m_cue.indexOf(file);
    if (expected >= 0)
        m_cue.remove(0, expected + 1);

    Deck& next = deck(WaitingIndex());
    if (next.cued && next.file == file && next.state != DeckState::Failed) {
        // Prerolled, perhaps started already: the waiting deck becomes the
        // current one, and the deck before waits for the title after it.
        opening.how = Opened::Cued;
        opening.startedAhead = next.started;
        opening.endedAhead = next.state == DeckState::Ended;
        if (opening.cutting)
            Reset(m_current);
        next.cued = false;
        next.started = false;
        m_current = WaitingIndex();
        if (!opening.startedAhead)
            next.state = next.state == DeckState::Ready ? DeckState::Playing : DeckState::Starting;
        return opening;
    }
    if (m_unplayable.remove(file)) {
        // A deck started for the title after it plays on.
        opening.how = Opened::Unplayable;
        if (opening.cutting)
            Reset(m_current);
        return opening;
    }
    opening.how = Opened::Load;
    if (next.started || next.cued) {
        opening.dropWaiting = true;
        Reset(WaitingIndex());
    }
    Deck& current = deck(m_current);
    current.file = file;
    current.state = DeckState::Starting;
    current.cued = false;
    current.started = false;
    return opening;
}

bool DeckPair::Cue(const QStringList& files) {
    m_cue = files;
    // What failed while prerolling is remembered only while it is expected.
    for (auto it = m_unplayable.begin(); it != m_unplayable.end();) {
        if (m_cue.contains(*it))
            ++it;
        else
            it = m_unplayable.erase(it);
    }
    // A deck started for a title that is no longer the next one stops.
    const Deck& next = Waiting();
    if (next.started && firstPlayable(m_cue, m_unplayable) != next.file) {
        Reset(WaitingIndex());
        return true;
    }
    return false;
}

DeckPair::Serving DeckPair::Serve(const std::function<QString(const QString&)>& whyNot) {
    Serving serving;
    Deck& next = deck(WaitingIndex());
    if (next.started)
        return serving;
    // Prerolling starts once the current title plays: a title that fails at
    // once is not held up by the next one's preroll, and a list where every
    // title fails is not prerolled round and round.
    const bool playing =
        m_open && (Current().state == DeckState::Playing || Current().state == DeckState::Ended);
    for (const QString& file : std::as_const(m_cue)) {
        if (m_unplayable.contains(file))
            continue;
        if (next.cued && next.file == file)
            return serving;
        if (!playing)
            return serving;
        const QString why = whyNot(file);
        if (!why.isEmpty()) {
            serving.refused.append({file, why});
            m_unplayable.insert(file);
            continue;
        }
        serving.action = Serving::Action::Load;
        serving.file = file;
        serving.replacing = next.cued;
        next.file = file;
        next.cued = true;
        next.started = false;
        next.state = DeckState::Prerolling;
        return serving;
    }
    // Nothing to hold ready: the waiting deck lets go of its title.
    if (next.cued) {
        serving.action = Serving::Action::Release;
        Reset(WaitingIndex());
        next.file.clear();
    }
    return serving;
}

bool DeckPair::Stop() {
    // An end already reported still arrives; the stopped title reports nothing.
    m_open = false;
    const bool ahead = Waiting().started;
    if (ahead)
        Reset(WaitingIndex());
    Reset(m_current);
    return ahead;
}

void DeckPair::Loaded(int index) {
    Deck& d = deck(index);
    if (d.state == DeckState::Prerolling)
        d.state = DeckState::Ready;
    else if (d.state == DeckState::Starting)
        d.state = DeckState::Playing;
}

DeckPair::Outcome DeckPair::Ended(int index) {
    Deck& d = deck(index);
    if (d.state != DeckState::Playing && d.state != DeckState::Starting)
        return Outcome::Ignored;
    d.state = DeckState::Ended;
    if (index == m_current)
        return m_open ? Outcome::TitleEnded : Outcome::Ignored;
    return d.started ? Outcome::Ahead : Outcome::Ignored;
}

DeckPair::Outcome DeckPair::Failed(int index) {
    Deck& d = deck(index);
    if (d.state == DeckState::Failed || d.state == DeckState::Idle)
        return Outcome::Ignored;
    d.state = DeckState::Failed;
    if (index == m_current)
        return m_open ? Outcome::TitleEnded : Outcome::Ignored;
    if (!d.cued)
        return Outcome::Ignored;
    // Remembered: opening it ends it at once as a failed title.
    m_unplayable.insert(d.file);
    Reset(index);
    return Outcome::CueFailed;
}

bool DeckPair::HandoverPossible() const {
    const Deck& next = Waiting();
    return m_open && next.cued && !next.started && next.state == DeckState::Ready &&
           Current().state == DeckState::Playing;
}

void DeckPair::StartedAhead() {
    Deck& next = deck(WaitingIndex());
    next.started = true;
    next.state = DeckState::Playing;
}

quint64 DeckPair::EndTitle() {
    m_open = false;
    return m_title;
}
