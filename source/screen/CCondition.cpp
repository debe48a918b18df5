/*
 * Reads "conditions" entries into gConditions, finds a condition by name through an index of first
 * occurrences, and applies one to the screen. Applying shows the objects of that condition or of
 * none, hides the rest, places the window, sets always-on-top and presses the buttons bound to it.
 */
#include "CCondition.h"

#include "ActionWords.h"
#include "CObject.h"
#include "Diagnostics.h"
#include "Elements.h"
#include "FirstOfName.h"
#include "LoadObserver.h"
#include "MBase.h"
#include "Numbers.h"
#include "Registries.h"
#include "ScreenEvents.h"
#include "ScreenHost.h"
#include "Toolbars.h"
#include "Values.h"
#include "XmlNode.h"

namespace {

// A coordinate must be a strict number; missing or malformed text throws through FailAt. The
// pixels are range-checked by WindowPixels, then scaled and rounded, so x="10" at 15 twips a pixel
// gives 150.
qint32 strictCoordinate(const XmlNode& entry, const char* name, double twipsPerPixel) {
    const QString text = entry.GetAttribute(QString::fromLatin1(name));
    double pixels = 0;
    if (!StrictNumber(text, &pixels)) {
        FailAt(entry,
               text.isEmpty()
                   ? QStringLiteral("the condition has no \"%1\"").arg(name)
                   : QStringLiteral("\"%1\" is not a number: \"%2\"").arg(name, Excerpt(text)));
    }
    return RoundToInt32(WindowPixels(QString::fromLatin1(name), pixels) * twipsPerPixel);
}

}  // namespace

void LoadConditions(const XmlNode& section) {
    const int count = section.ChildCount();
    for (int i = 0; i < count; ++i) {
        const XmlNode entry = section.ChildAt(i);
        // The name must be exactly "entry"; case counts here, unlike in the fontdefs section.
        if (entry.ElementName() != QLatin1String("entry")) {
            if (Checking())
                Skip(entry, StopsReading("<conditions>", entry, count - i, "entry"));
            break;
        }
        auto condition = std::make_unique<CCondition>();
        const bool read = Checked(entry, [&] {
            AtElement(entry, [&] {
                condition->Name = entry.GetAttribute(QStringLiteral("name"));
                condition->X = strictCoordinate(entry, "x", double(gTwipsX));
                condition->Y = strictCoordinate(entry, "y", double(gTwipsY));
                condition->Width = WindowDimension(
                    QStringLiteral("w"), entry.GetAttribute(QStringLiteral("w")), Horizontal, 0);
                condition->Height = WindowDimension(
                    QStringLiteral("h"), entry.GetAttribute(QStringLiteral("h")), Vertical, 0);
            });
        });
        // Read outside Checked, so a condition that failed to read still gets its sticky flag; any
        // non-zero value turns it on.
        if (Val(entry.GetAttribute(QStringLiteral("sticky"))) != 0)
            condition->Sticky = true;
        // A condition in error is still registered while checking (only then
        // does loading go on after an error), so that what names it is not
        // reported as naming no condition as well.
        if (read && gLoadObserver)
            gLoadObserver->conditionRead(entry, *condition);
        // Pushed whether or not reading succeeded; only the observer call depends on it.
        gConditions.push_back(std::move(condition));
    }
}

namespace {

// Where the first condition of each name stands in gConditions; CreateRegistries
// forgets it with the list.
FirstOfName gFirstOfName;

}  // namespace

void ForgetConditionIndex() {
    gFirstOfName.clear();
}

const CCondition* FindCondition(const QString& name) {
    const qsizetype i = gFirstOfName.find(gConditions, name,
                                          [](const auto& c) -> const QString& { return c->Name; });
    // find gives a negative index when no condition has the name; the comparison is exact, case
    // included.
    return i < 0 ? nullptr : gConditions[size_t(i)].get();
}

void CCondition::Apply() const {
    for (const auto& object : gObjects) {
        // Objects with no condition show under every condition; names compare case-sensitively.
        if (object->Condition != Name && !object->Condition.isEmpty())
            object->Hide();
        else
            object->Show();
    }
    gScreenHost->SetFormPlace(X, Y, Width, Height);
    SetSticky(Sticky, true);
    // Presses every button whose action is "condition:" plus this name.
    PressButton(kConditionAction + Name, true);
    // Set before the signal, so receivers already see the new current condition.
    gCurrentCondition = Name;
    emit ScreenEvents::instance()->conditionApplied(Name);
}

void SetSticky(bool sticky, bool updateButton) {
    gSticky = sticky;
    if (updateButton)
        PressButton(QStringLiteral("sticky"), sticky);
    // The window's topmost state is set on every call, even when the flag did not change.
    gScreenHost->SetTopmost(sticky);
}
