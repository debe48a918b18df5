#include "Actions.h"

#include "ActionWords.h"
#include "CCondition.h"
#include "FMain.h"
#include "PlaylistWidget.h"
#include "Registries.h"
#include "Toolbars.h"

#include <QApplication>
#include <QInputDialog>
#include <QListWidget>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

QString gUrl;
bool gRefreshPending = false;

namespace {

void changeFontSize(FMain* w, int step) {
    QFont font = w->Textbox->font();
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pointSize();
    // The text never goes below 1 point.
    font.setPointSizeF(std::max(1.0, size + step));
    w->Textbox->setFont(font);
}

void askForUrl(FMain* w) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(w, QStringLiteral("URL of website to display"),
                              QStringLiteral("URL?"), QLineEdit::Normal, gUrl, &ok);
    // Cancelling changes nothing: an unattended screen keeps its page.
    if (!ok)
        return;
    gUrl = answer;
    if (!gUrl.isEmpty()) {
        gRefreshPending = true;
        w->RefreshTimer_Timer();
    }
}

// "url:ADDRESS": the address as written, capitals and all.
void goToUrl(FMain* w, const QString& address) {
    gUrl = address;
    if (!gUrl.isEmpty()) {
        gRefreshPending = true;
        w->RefreshTimer_Timer();
    }
}

void deleteSelected(FMain* w) {
    const int i = SelectedRow(w->Playlist);
    if (i < 0)
        return;
    w->Controller->Remove(i);
    QListWidget* list = w->Playlist;
    if (list->count() == i)
        list->setCurrentRow(i - 1);
    else
        list->setCurrentRow(i);
    // A list left empty has ended continuous play.
    if (w->Controller->Count() == 0)
        PressButton(QStringLiteral("play"), false);
}

void deleteAll(FMain* w) {
    w->Controller->Clear();
    PressButton(QStringLiteral("play"), false);
}

void toggleLoop(FMain* w) {
    w->Controller->SetLoop(!gLoop);
    PressButton(QStringLiteral("loop"), gLoop);
}

// Aligns the text box and shows the pressed button (code as SetTextboxAlignment).
void align(FMain* w, int code, const QString& button) {
    w->SetTextboxAlignment(code);
    PressButton(button, true);
}

void mark(FMain* w) {
    QApplication::beep();
    if (!w->MarkingTimer->isActive())
        w->MarkingTimer->start();
}

void exitNow(FMain* w) {
    // At once: no window's closing runs, the IRC link just drops. Only the
    // play log is told, so that it can say the program stopped.
    emit w->aboutToExit();
    std::fflush(nullptr);
    std::_Exit(0);
}

void applyCondition(const QString& name) {
    if (const CCondition* condition = FindCondition(name))
        condition->Apply();
}

using namespace Qt::StringLiterals;

// The vocabulary, one row an action, in the order the interpreter compares it.
// A row's function gets the text after the word, as written, when the word
// ends in ':'.
const ActionRow kActions[] = {
    {"sticky"_L1, [](FMain*, const QString&) { SetSticky(!gSticky, true); }},
    {"url"_L1, [](FMain* w, const QString&) { askForUrl(w); }},
    {"irc"_L1,
     [](FMain* w, const QString&) {
         SetSticky(false, true);
         emit w->ircRequested();
     }},
    {"refresh"_L1, [](FMain* w, const QString&) { w->Browser->Navigate(gUrl); }},
    {"play"_L1, [](FMain* w, const QString&) { w->SetContinuousPlay(!gPlaying); }},
    {"delall"_L1, [](FMain* w, const QString&) { deleteAll(w); }},
    {"del"_L1, [](FMain* w, const QString&) { deleteSelected(w); }},
    {"loop"_L1, [](FMain* w, const QString&) { toggleLoop(w); }},
    {"font+"_L1, [](FMain* w, const QString&) { changeFontSize(w, 5); }},
    {"font-"_L1, [](FMain* w, const QString&) { changeFontSize(w, -5); }},
    {"alignl"_L1, [](FMain* w, const QString&) { align(w, 0, u"alignl"_s); }},
    {"alignc"_L1, [](FMain* w, const QString&) { align(w, 2, u"alignc"_s); }},
    {"alignr"_L1, [](FMain* w, const QString&) { align(w, 1, u"alignr"_s); }},
    {"mark"_L1, [](FMain* w, const QString&) { mark(w); }},
    {"minimize"_L1, [](FMain* w, const QString&) { w->showMinimized(); }},
    {"exit"_L1, [](FMain* w, const QString&) { exitNow(w); }},
    {kUrlAction, [](FMain* w, const QString& address) { goToUrl(w, address); }},
    {kConditionAction, [](FMain*, const QString& name) { applyCondition(name.toLower()); }},
};

}  // namespace

std::span<const ActionRow> ActionTable() {
    return kActions;
}

const ActionRow* FindAction(QStringView action) {
    for (const ActionRow& row : kActions) {
        if (row.takesArgument() ? action.startsWith(row.word) : action == row.word)
            return &row;
    }
    return nullptr;
}

QStringList ActionWords() {
    QStringList words;
    for (const ActionRow& row : kActions) {
        if (!row.takesArgument())
            words << row.word;
    }
    return words;
}

void ExecuteAction(const QString& action) {
    FMain* w = MainWindow();
    if (!w)
        return;
    const QString a = action.toLower();
    if (const ActionRow* row = FindAction(a))
        row->run(w, row->takesArgument() ? action.mid(row->word.size()) : QString());
}

void ResetActionState() {
    gUrl.clear();
    gRefreshPending = false;
    PlaylistController::ResetProcessState();
}
