/*
 * Keeps the settings as a list in insertion order with a FirstOfName index over it, and loads
 * settings.xml into it. AddSetting appends even when the name exists, while GetSetting with a
 * value replaces the first setting of its name. Start-up adds the defaults with AddSetting, and
 * LoadSettings writes each entry with the two-argument GetSetting. So an entry replaces its
 * default, and a later entry of a name replaces an earlier one.
 */
#include "Settings.h"

#include "Diagnostics.h"
#include "FirstOfName.h"
#include "Numbers.h"
#include "SettingValues.h"
#include "XmlNode.h"

QList<CSetting> gSettings;

namespace {

// Where the first setting of each name stands in gSettings.
FirstOfName gFirstOfName;

// The index takes in settings appended since the last lookup; a duplicate appended later never
// displaces the first position of its name.
qsizetype indexOf(const QString& name) {
    return gFirstOfName.find(gSettings, name,
                             [](const CSetting& s) -> const QString& { return s.Name; });
}

}  // namespace

QVariant GetSetting(const QString& name) {
    const qsizetype i = indexOf(name);
    return i < 0 ? QVariant() : gSettings.at(i).Value;
}

QVariant GetSetting(const QString& name, const QVariant& value) {
    const qsizetype i = indexOf(name);
    if (i >= 0)
        gSettings[i].Value = value;
    else
        gSettings.append(CSetting{name, value});
    return value;
}

void AddSetting(const QString& name, const QVariant& value) {
    gSettings.append(CSetting{name, value});
}

const QStringList& KnownSettings() {
    static const QStringList names = {
        // Start-up, the main window and the playlist.
        QStringLiteral("url"),
        QStringLiteral("refreshtime"),
        QStringLiteral("flashes"),
        QStringLiteral("numprefixes"),
        QStringLiteral("mediaroot"),
        // The play log.
        QStringLiteral("playlog"),
        QStringLiteral("playlogsize"),
        // Media by address, and screenshots.
        QStringLiteral("mediaurls"),
        QStringLiteral("mediacache"),
        QStringLiteral("mediacachesize"),
        QStringLiteral("screenshoturl"),
        // The IRC bot.
        QStringLiteral("ircserver"),
        QStringLiteral("ircport"),
        QStringLiteral("ircnickname"),
        QStringLiteral("ircperform"),
        QStringLiteral("ircchannel"),
        QStringLiteral("ircchannelkey"),
        QStringLiteral("ircconnect"),
        QStringLiteral("ircreconnect"),
        QStringLiteral("ircssl"),
        QStringLiteral("irccafile"),
        QStringLiteral("ircfingerprint"),
        QStringLiteral("ircpassword"),
        QStringLiteral("ircoperators"),
    };
    return names;
}

void LoadSettings() {
    XmlNode doc;
    if (!doc.LoadFile(QStringLiteral("settings.xml")))
        return;  // no file: the defaults hold
    // The entry that decides each value: the last one of its name.
    QHash<QString, XmlNode> deciding;
    const int count = doc.ChildCount();
    for (int i = 0; i < count; ++i) {
        const XmlNode entry = doc.ChildAt(i);
        const QString element = entry.ElementName();
        if (element != QLatin1String("entry")) {
            if (Checking()) {
                Skip(entry, QStringLiteral("unknown element <%1>: only <entry> is read%2")
                                .arg(Excerpt(element), DidYouMean(element, {"entry"})));
            }
            continue;
        }
        const QString name = entry.GetAttribute(QStringLiteral("name"));
        // A missing value attribute gives empty text, not the empty value; a missing name stores
        // the setting under the empty name.
        GetSetting(name, QVariant(entry.GetAttribute(QStringLiteral("value"))));
        // insert overwrites, so the hash keeps the last entry of each name, the one whose value
        // stands in the store.
        deciding.insert(name, entry);
        if (Checking() && !KnownSettings().contains(name)) {
            Warn(entry, name.isEmpty()
                            ? QStringLiteral("the entry has no \"name\"")
                            : QStringLiteral("unknown setting \"%1\"%2")
                                  .arg(Excerpt(name), DidYouMean(name, KnownSettings())));
        }
    }
    // Runs at start-up as well, where a value it refuses ends start-up.
    JudgeSettingValues(deciding);
    if (Checking())
        doc.ReportUnreadParts({"name", "value"});
}

void ClearSettings() {
    gSettings.clear();
    // The index is emptied with the list: a list refilled to at least its old length before the
    // next lookup would otherwise be looked up by stale positions.
    gFirstOfName.clear();
}

bool SettingIsOne(const QVariant& value) {
    if (!value.isValid())
        return false;
    if (value.typeId() == QMetaType::QString) {
        double number = 0;
        return StrictNumber(value.toString(), &number) && number == 1;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && number == 1;
}
