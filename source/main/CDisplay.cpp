#include "CDisplay.h"

#include "Actions.h"
#include "CCondition.h"
#include "FMain.h"
#include "MBase.h"
#include "MediaCache.h"
#include "MediaPlayer.h"
#include "PlaylistController.h"
#include "Registries.h"
#include "ScheduleRunner.h"
#include "WebBrowser.h"
#include "WindowGrab.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

namespace {

QPointer<CDisplay> gDisplay;

// The characters that end a line of the text box: the text box makes a new
// line of each of them, so they are made line feeds before the text goes in.
QString withLineFeeds(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar& c : text) {
        if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) ||
            c == QChar(0xfdd1))
            c = u'\n';
    }
    return text;
}

}  // namespace

CDisplay* CDisplay::Current() {
    FMain* w = MainWindow();
    if (!w)
        return nullptr;
    if (!gDisplay || gDisplay->parent() != w)
        gDisplay = new CDisplay(w);
    return gDisplay;
}

CDisplay::CDisplay(FMain* window) : QObject(window), m_window(window) {
    setObjectName(QStringLiteral("Display"));
    connect(m_window->Textbox->document(), &QTextDocument::contentsChange, this,
            &CDisplay::documentChanged);
}

CDisplay::~CDisplay() = default;

QString CDisplay::Condition() const {
    return gCurrentCondition;
}

PlayState CDisplay::Playing() const {
    const PlaylistController* playlist = m_window->Controller;
    PlayState state;
    state.count = playlist->Count();
    state.position = playlist->PlayingRow();
    state.file = playlist->FileName(state.position);
    return state;
}

bool CDisplay::ContinuousPlay() const {
    return gPlaying;
}

bool CDisplay::Loop() const {
    return gLoop;
}

QString CDisplay::Page() const {
    const QString shown = m_window->Browser->LocationURL();
    return shown.isEmpty() ? gUrl : shown;
}

QString CDisplay::NextScheduled() const {
    const ScheduleRunner* runner = m_window->Scheduler();
    if (!runner)
        return QString();
    const auto next = runner->next();
    if (!next)
        return QString();
    const ScheduleEntry& entry = runner->schedule().entries()[size_t(next->entry)];
    return entry.atText() + u' ' + entry.action;
}

QString CDisplay::Text() const {
    return m_window->Textbox->toPlainText();
}

int CDisplay::EntryCount() const {
    return m_window->Controller->Count();
}

bool CDisplay::MediaAddressAllowed(const QString& address) const {
    return m_window->Media->Allowed(QUrl(address));
}

int CDisplay::MediaFetching() const {
    return m_window->Media->Fetching();
}

void CDisplay::GrabScreen(QObject* context, std::function<void(const QImage&)> done) {
    connect(StartGrab(), &WindowGrab::done, context, std::move(done));
}

WindowGrab* CDisplay::StartGrab() {
    auto* grab = new WindowGrab(m_window, this);
    grab->Start();
    return grab;
}

void CDisplay::Act(const QString& action) {
    ExecuteAction(action);
}

void CDisplay::documentChanged() {
    if (m_ownEdit)
        return;
    // Someone else changed the text (typing, the alignment): the lines held
    // are still the text before that change, which is what a pending undo of
    // an add needs.
    if (m_saved == Saved::Add) {
        m_savedText = materialiseSaved();
        m_saved = Saved::Text;
    }
    m_mirrorValid = false;
    m_lines.clear();
}

void CDisplay::ensureMirror() {
    if (m_mirrorValid)
        return;
    m_lines.clear();
    const QTextDocument* doc = m_window->Textbox->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        m_lines.push_back(b.text());
    if (m_lines.empty())
        m_lines.emplace_back();
    m_mirrorValid = true;
}

QString CDisplay::materialiseSaved() const {
    if (m_saved == Saved::Text)
        return m_savedText;
    if (m_saved == Saved::None)
        return QString();
    // The lines dropped and the lines held are the text after the add; without
    // the lines it added, and with the last line as it was, it is the text
    // before.
    QStringList lines = m_dropped;
    lines.reserve(m_dropped.size() + qsizetype(m_lines.size()));
    for (const QString& line : m_lines)
        lines << line;
    lines.resize(lines.size() - m_linesAdded);
    lines.last() = m_lastLineBefore;
    return lines.join(u'\n');
}

void CDisplay::AddText(const QString& text) {
    ensureMirror();
    const QString piece = withLineFeeds(text) + u'\n';
    const QStringList parts = piece.split(u'\n');
    m_saved = Saved::Add;
    m_lastLineBefore = m_lines.back();
    m_linesAdded = int(parts.size()) - 1;
    m_dropped.clear();

    QTextDocument* doc = m_window->Textbox->document();
    const QScopedValueRollback<bool> own(m_ownEdit, true);
    // Edits by cursor would pile up in the undo history for as long as the
    // screen runs; like replacing the text, an add leaves none.
    doc->setUndoRedoEnabled(false);
    // One change for the layout, also when old lines go.
    QTextCursor end(doc);
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    end.insertText(piece);
    m_lines.back() += parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i)
        m_lines.push_back(parts.at(i));
    // The lines, and the empty line after the last line break.
    if (m_lines.size() > size_t(kMaxTextLines) + 1) {
        const qsizetype drop = qsizetype(m_lines.size()) - 1 - (kMaxTextLines - kDroppedTogether);
        for (qsizetype i = 0; i < drop; ++i) {
            m_dropped << m_lines.front();
            m_lines.pop_front();
        }
        QTextCursor first(doc);
        first.movePosition(QTextCursor::Start);
        first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(drop));
        first.removeSelectedText();
    }
    end.endEditBlock();
    doc->setUndoRedoEnabled(true);
}

void CDisplay::ClearText() {
    m_savedText = Text();
    m_saved = Saved::Text;
    setText(QString());
}

void CDisplay::RestoreText() {
    const QString saved = materialiseSaved();
    if (saved.isEmpty())
        return;
    m_savedText = saved;
    m_saved = Saved::Text;
    setText(saved);
}

QString CDisplay::SavedText() const {
    return materialiseSaved();
}

void CDisplay::setText(const QString& text) {
    {
        const QScopedValueRollback<bool> own(m_ownEdit, true);
        m_window->Textbox->setPlainText(text);
    }
    m_mirrorValid = false;
    ensureMirror();
}

void CDisplay::AddEntries(const QStringList& names, const QString& mediaRoot) {
    m_window->Controller->Append(names, mediaRoot);
}

void CDisplay::DeleteEntry(int index) {
    if (index < 0 || index >= m_window->Controller->Count())
        return;
    m_window->Playlist->setCurrentRow(index);
    ExecuteAction(QStringLiteral("del"));
}

void CDisplay::Play() {
    if (!gPlayCondition.isEmpty()) {
        if (const CCondition* condition = FindCondition(gPlayCondition))
            condition->Apply();
    }
    // Unlike the toggling "play": from off or on, it starts.
    m_window->SetContinuousPlay(true);
}

void CDisplay::Stop() {
    m_window->SetContinuousPlay(false);
    m_window->StopTitle();
    // The stopped title reports no end, so its marker would stay on an entry
    // that does not play.
    m_window->Active(-1);
}
