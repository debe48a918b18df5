/*
 * Models the display by recording operations instead of drawing them. Text, playlist entries, the
 * play position and state, the applied condition, and refresh counts are all held in fields. Every
 * public operation ends in note(), which stamps the operation with a monotonic time, appends it to
 * m_log when Logging is set, and hands it to OnOperation. Condition names are compared in lower
 * case throughout.
 */
#include "ModelDisplay.h"

#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>

ModelDisplay::ModelDisplay(QStringList conditions) {
    // Names are lowered to match the lower-cased words that Act passes to applyCondition; an empty
    // list accepts any name.
    for (const QString& name : conditions)
        m_conditions << name.toLower();
}

qint64 ModelDisplay::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PlayState ModelDisplay::Playing() const {
    PlayState state;
    state.count = int(m_entries.size());
    // The position and file are reported only while the position points inside the playlist;
    // otherwise they keep PlayState's defaults.
    if (m_position >= 0 && m_position < state.count) {
        state.position = m_position;
        state.file = m_entries.at(m_position);
    }
    return state;
}

bool ModelDisplay::MediaAddressAllowed(const QString& address) const {
    // An address is allowed when it starts with any prefix in MediaUrls; with no prefixes, nothing
    // is allowed.
    for (const QString& prefix : MediaUrls) {
        if (address.startsWith(prefix))
            return true;
    }
    return false;
}

void ModelDisplay::Act(const QString& action) {
    // The vocabulary is compared in lower case; the argument of "url:" keeps
    // its capitals.
    const QString word = action.toLower();
    if (word.startsWith(QLatin1String("condition:"))) {
        // "condition:" is 10 characters long, so "Condition:Wide" applies "wide".
        applyCondition(word.mid(10));
    } else if (word.startsWith(QLatin1String("url:"))) {
        // Cutting the original action keeps the address's capitals; loading a page also counts as
        // a refresh.
        m_page = action.mid(4);
        ++m_refreshes;
    } else if (word == QLatin1String("refresh")) {
        ++m_refreshes;
    } else if (word == QLatin1String("play")) {
        // A toggle: starting needs at least one entry and begins at entry 0 when no position is
        // set, while stopping keeps the position.
        m_playing = !m_playing && !m_entries.isEmpty();
        m_position = m_playing ? std::max(0, m_position) : m_position;
    } else if (word == QLatin1String("loop")) {
        m_loop = !m_loop;
    } else if (word == QLatin1String("delall")) {
        m_entries.clear();
        m_position = -1;
        m_playing = false;
    }
    note(Operation::Act, action);
}

void ModelDisplay::applyCondition(const QString& name) {
    // A name the screen does not have changes nothing, as on the real one.
    if (!m_conditions.isEmpty() && !m_conditions.contains(name))
        return;
    m_condition = name;
    m_conditionChangedAt = NowNs();
    ++m_conditionChanges;
    if (OnConditionChanged)
        OnConditionChanged(name);
}

void ModelDisplay::AddText(const QString& text) {
    // Each text change saves the previous text, so RestoreText undoes only the last AddText or
    // ClearText, and an empty saved text is not restored.
    m_saved = m_text;
    m_text += text + u'\n';
    note(Operation::AddText, text);
}

void ModelDisplay::ClearText() {
    m_saved = m_text;
    m_text.clear();
    note(Operation::ClearText, QString());
}

void ModelDisplay::RestoreText() {
    if (!m_saved.isEmpty())
        m_text = m_saved;
    note(Operation::RestoreText, QString());
}

void ModelDisplay::AddEntries(const QStringList& names, const QString& mediaRoot) {
    Q_UNUSED(mediaRoot);
    m_entries << names;
    note(Operation::AddEntries, names.join(u'\n'));
}

void ModelDisplay::DeleteEntry(int index) {
    if (index >= 0 && index < m_entries.size()) {
        m_entries.removeAt(index);
        // The position stays on the same entry: deleting entry 1 moves position 3 to 2, and
        // deleting the playing entry clears the position.
        if (m_position == index)
            m_position = -1;
        else if (m_position > index)
            --m_position;
        if (m_entries.isEmpty())
            m_playing = false;
    }
    note(Operation::DeleteEntry, QString::number(index));
}

void ModelDisplay::Play() {
    m_playing = !m_entries.isEmpty();
    // Play keeps an existing position.
    if (m_playing && m_position < 0)
        m_position = 0;
    note(Operation::Play, QString());
}

void ModelDisplay::Stop() {
    m_playing = false;
    m_position = -1;
    note(Operation::Stop, QString());
}

void ModelDisplay::GrabScreen(QObject* context, std::function<void(const QImage&)> done) {
    // The null image is delivered later from the event loop, and not at all if context is
    // destroyed first; the operation is noted right away.
    QTimer::singleShot(0, context, [done = std::move(done)] { done(QImage()); });
    note(Operation::GrabScreen, QString());
}

void ModelDisplay::note(Operation operation, const QString& argument) {
    // The record is built before the Logging check, so OnOperation still sees it when logging is
    // off.
    const Record record{operation, argument, NowNs()};
    if (Logging)
        m_log.push_back(record);
    if (OnOperation)
        OnOperation(record);
}
