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
bool gPlaying = false;
bool gLoop = false;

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

void play(FMain* w) {
    if (w->Playlist->count() == 0) {
        gPlaying = false;
        PressButton(QStringLiteral("play"), false);
        return;
    }
    gPlaying = !gPlaying;
    if (gPlaying) {
        PressButton(QStringLiteral("play"), true);
        const int selected = SelectedRow(w->Playlist);
        w->Active(selected >= 0 ? selected : 0);
    } else {
        PressButton(QStringLiteral("play"), false);
        // Nothing follows the title that plays on.
        w->cueNext();
    }
}

void deleteSelected(FMain* w) {
    QListWidget* list = w->Playlist;
    const int i = SelectedRow(list);
    if (i < 0)
        return;
    RemoveListItem(list, i);
    w->RemoveListNumers(i);
    w->AddListNumbers(i);
    if (list->count() == i)
        list->setCurrentRow(i - 1);
    else
        list->setCurrentRow(i);
    if (list->count() == 0) {
        gPlaying = false;
        PressButton(QStringLiteral("play"), false);
    }
}

}  // namespace

void ExecuteAction(const QString& action) {
    FMain* w = MainWindow();
    if (!w)
        return;
    const QString a = action.toLower();
    if (a == QLatin1String("sticky")) {
        SetSticky(!gSticky, true);
    } else if (a == QLatin1String("url")) {
        askForUrl(w);
    } else if (a == QLatin1String("irc")) {
        SetSticky(false, true);
        emit w->ircRequested();
    } else if (a == QLatin1String("refresh")) {
        w->Browser->Navigate(gUrl);
    } else if (a == QLatin1String("play")) {
        play(w);
    } else if (a == QLatin1String("delall")) {
        w->Playlist->clear();
        gPlaying = false;
        PressButton(QStringLiteral("play"), false);
    } else if (a == QLatin1String("del")) {
        deleteSelected(w);
    } else if (a == QLatin1String("loop")) {
        gLoop = !gLoop;
        PressButton(QStringLiteral("loop"), gLoop);
        w->cueNext();
    } else if (a == QLatin1String("font+")) {
        changeFontSize(w, 5);
    } else if (a == QLatin1String("font-")) {
        changeFontSize(w, -5);
    } else if (a == QLatin1String("alignl")) {
        w->SetTextboxAlignment(0);
        PressButton(QStringLiteral("alignl"), true);
    } else if (a == QLatin1String("alignc")) {
        w->SetTextboxAlignment(2);
        PressButton(QStringLiteral("alignc"), true);
    } else if (a == QLatin1String("alignr")) {
        w->SetTextboxAlignment(1);
        PressButton(QStringLiteral("alignr"), true);
    } else if (a == QLatin1String("mark")) {
        QApplication::beep();
        if (!w->MarkingTimer->isActive())
            w->MarkingTimer->start();
    } else if (a == QLatin1String("minimize")) {
        w->showMinimized();
    } else if (a == QLatin1String("exit")) {
        // At once: no window's closing runs, the IRC link just drops. Only
        // the play log is told, so that it can say the program stopped.
        emit w->aboutToExit();
        std::fflush(nullptr);
        std::_Exit(0);
    } else if (a.startsWith(kUrlAction)) {
        goToUrl(w, action.mid(kUrlAction.size()));
    } else if (a.startsWith(QLatin1String("condition:"))) {
        if (const CCondition* condition = FindCondition(a.mid(10)))
            condition->Apply();
    }
}

void ResetActionState() {
    gUrl.clear();
    gRefreshPending = false;
    gPlaying = false;
    gLoop = false;
}
