/*
 * Loads the screen definition and brings the window up. It reads the file, empties the registries
 * and walks the top-level sections in file order, handing each to its reader by lower-cased name.
 * After that it finishes in a fixed order: fonts are applied to every object, the default
 * condition is applied, and button pictures are loaded and then bound. Start actions then run, the
 * two ticks fire and the form is shown. During a check, unknown sections are skipped with a
 * suggestion, and the attributes left unread are reported at the end.
 */
#include "Loader.h"

#include "CFontdef.h"
#include "Diagnostics.h"
#include "Elements.h"
#include "Errors.h"
#include "LoadObserver.h"
#include "Registries.h"
#include "ScheduleSection.h"
#include "ScreenHost.h"
#include "XmlNode.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

// The loader tests it before each call, so start-up runs without an observer.
LoadObserver* gLoadObserver = nullptr;

void LoadGuiDef(XmlNode& document) {
    const QString fileName = QStringLiteral("guidef.xml");
    document = XmlNode();
    if (!document.LoadFile(fileName)) {
        // Line and column are 0 because no element was read; the message names the current
        // directory because the file name is relative to it.
        throw DefinitionError(fileName, 0, 0, QString(),
                              QStringLiteral("the screen definition is missing (looked in %1)")
                                  .arg(QDir::currentPath()));
    }
    // The registries are emptied only after the file has loaded, so a missing file leaves the
    // earlier screen model in place.
    CreateRegistries();

    const int count = document.ChildCount();
    for (int i = 0; i < count; ++i) {
        const XmlNode section = document.ChildAt(i);
        // Section names match in any case ("Window", "WINDOW"). A second "window" section
        // overwrites the default and play conditions set by the first, even with empty attributes.
        const QString name = section.ElementName().toLower();
        if (name == QLatin1String("window")) {
            gDefaultCondition = section.GetAttribute(QStringLiteral("defaultcondition"));
            gPlayCondition = section.GetAttribute(QStringLiteral("playcondition"));
            // The observer hears of the section before its elements are built, so the objectBuilt
            // calls that follow come after it.
            if (gLoadObserver)
                gLoadObserver->windowSection(section);
            LoadWindowElems(section);
        } else if (name == QLatin1String("fontdefs")) {
            LoadFontdefs(section);
        } else if (name == QLatin1String("conditions")) {
            LoadConditions(section);
        } else if (name == QLatin1String("schedule")) {
            LoadSchedule(section);
        } else if (Checking()) {
            Skip(section,
                 QStringLiteral("unknown section <%1>: it is not read%2")
                     .arg(Excerpt(section.ElementName()),
                          DidYouMean(name, {"window", "fontdefs", "conditions", "schedule"})));
        }
    }

    // Pending events run both before and after the font pass over the objects built so far.
    QCoreApplication::processEvents();
    for (const auto& object : gObjects)
        object->ApplyFontdef();
    QCoreApplication::processEvents();
    // An empty name, or one FindCondition does not return a condition for, applies nothing.
    if (!gDefaultCondition.isEmpty()) {
        if (const CCondition* condition = FindCondition(gDefaultCondition))
            condition->Apply();
    }
    // Pictures are loaded in gButtons order, so image indexes follow file order. A failed picture
    // is rethrown only when ReportError returns false; otherwise the later buttons are still
    // loaded.
    for (const auto& entry : gButtons) {
        try {
            entry->Load();
        } catch (const DefinitionError& error) {
            if (!ReportError(error))
                throw;
        }
    }
    // The toolbars take their pictures from the window's one image list, which
    // is complete now; each button's picture is set after this binding.
    for (const auto& entry : gButtons)
        entry->Apply();
    // A copy is iterated, so the loop is unaffected if a start action changes gStartActions.
    const QStringList startActions = gStartActions;
    for (const QString& action : startActions)
        gScreenHost->ExecuteStartAction(action);
    gScreenHost->TimeDisplayTick();
    gScreenHost->RefreshTick();
    gScreenHost->ShowForm();
    if (Checking()) {
        // Every attribute the loader reads somewhere.
        document.ReportUnreadParts({"defaultcondition",
                                    "playcondition",
                                    "type",
                                    "condition",
                                    "x",
                                    "y",
                                    "w",
                                    "h",
                                    "color",
                                    "bgcolor",
                                    "font",
                                    "src",
                                    "action",
                                    "hint",
                                    "image",
                                    "key",
                                    "pressed",
                                    "name",
                                    "face",
                                    "size",
                                    "bold",
                                    "italic",
                                    "underlined",
                                    "sticky",
                                    "at",
                                    "days",
                                    "from",
                                    "until"});
    }
}
