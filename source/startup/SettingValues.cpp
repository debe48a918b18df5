/*
 * Judges, after settings.xml is read, the values of the settings listed in kValueRules.
 * JudgeSettingValues walks the rules in table order and skips a setting that no entry of the file
 * decided, so a built-in default is never judged. A doubtful value is a warning through Warn,
 * which says nothing at start-up. A faulty TLS setting or blank operator list goes through fail
 * instead: it ends start-up, or while checking it is reported and the loop goes on.
 */
#include "SettingValues.h"

#include "Diagnostics.h"
#include "Errors.h"
#include "Numbers.h"
#include "Settings.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// How a setting's value is judged. A setting without a row takes any text.
enum class ValueKind {
    Switch,        // 0 or 1
    TlsSwitch,     // 0 or 1, and anything else ends start-up
    Port,          // 1 to 65535
    TlsFile,       // an existing file; TLS material
    TlsPin,        // a SHA-256 fingerprint; TLS material
    Directory,     // an existing directory
    OperatorList,  // masks separated by blanks, not blanks alone
};

struct ValueRule {
    const char* name;
    ValueKind kind;
};

const ValueRule kValueRules[] = {
    {"numprefixes", ValueKind::Switch},
    {"ircconnect", ValueKind::Switch},
    {"ircreconnect", ValueKind::Switch},
    {"ircssl", ValueKind::TlsSwitch},
    {"ircport", ValueKind::Port},
    {"irccafile", ValueKind::TlsFile},
    {"ircfingerprint", ValueKind::TlsPin},
    {"mediaroot", ValueKind::Directory},
    {"ircoperators", ValueKind::OperatorList},
};

// Empty text counts as a switch, the off state; otherwise StrictNumber must accept the text and
// its number must be 0 or 1.
bool isSwitchValue(const QString& value) {
    double number = 0;
    return value.isEmpty() || (StrictNumber(value, &number) && (number == 0 || number == 1));
}

// At start-up ReportError returns false and the error is thrown; while checking it returns true,
// and marking the entry keeps ReportUnreadParts from reporting it again.
void fail(const XmlNode& entry, const QString& problem) {
    const DefinitionError error(entry.FileName(), entry.Line(), entry.Column(), entry.Describe(),
                                problem);
    if (!ReportError(error))
        throw error;
    entry.MarkDiagnosed();
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + Excerpt(text) + QLatin1Char('"');
}

}  // namespace

void JudgeSettingValues(const QHash<QString, XmlNode>& entries) {
    // Read once, before the loop, from the value the file left in the store; all TLS material
    // below is judged against it.
    const bool tls = SettingIsOne(GetSetting(QStringLiteral("ircssl")));
    for (const ValueRule& rule : kValueRules) {
        const QString name = QString::fromLatin1(rule.name);
        const auto found = entries.constFind(name);
        if (found == entries.constEnd())
            continue;
        const XmlNode& entry = *found;
        // The store holds the deciding entry's text; tests use it trimmed of blanks, while
        // messages about switches and ports quote it as written.
        const QString value = GetSetting(name).toString();
        const QString trimmed = value.trimmed();
        switch (rule.kind) {
            case ValueKind::Switch:
                if (!isSwitchValue(trimmed))
                    Warn(entry, QStringLiteral("%1 is %2: only 1 turns it on, anything else "
                                               "leaves it off")
                                    .arg(name, quoted(value)));
                break;
            case ValueKind::TlsSwitch:
                if (!isSwitchValue(trimmed))
                    fail(entry, QStringLiteral("%1 is %2: 1 speaks TLS, 0 plain text; nothing "
                                               "else is taken")
                                    .arg(name, quoted(value)));
                break;
            case ValueKind::Port:
                // Empty passes; any other text for which PortNumber gives 0 is warned about.
                if (!trimmed.isEmpty() && PortNumber(trimmed) == 0)
                    Warn(entry, QStringLiteral("%1 is %2, not a port from 1 to 65535: the bot "
                                               "does not connect")
                                    .arg(name, quoted(value)));
                break;
            case ValueKind::TlsFile:
            case ValueKind::TlsPin:
                if (trimmed.isEmpty())
                    break;
                // Without TLS a file or fingerprint ends start-up whether or not it is valid; only
                // with ircssl at 1 are the file and the fingerprint themselves looked at.
                if (!tls) {
                    fail(entry, QStringLiteral("%1 is set, but ircssl is not 1: the link would "
                                               "not use TLS")
                                    .arg(name));
                } else if (rule.kind == ValueKind::TlsFile && !QFileInfo(trimmed).isFile()) {
                    Warn(entry, QStringLiteral("%1: %2 is not a file").arg(name, quoted(trimmed)));
                } else if (rule.kind == ValueKind::TlsPin && !ParseFingerprint(trimmed)) {
                    Warn(entry, QStringLiteral("%1 is not a SHA-256 fingerprint (64 hexadecimal "
                                               "digits, colons allowed): the bot does not "
                                               "connect")
                                    .arg(name));
                }
                break;
            case ValueKind::Directory:
                // Backslashes become slashes before the test, so "media\clips" is looked for as
                // "media/clips".
                if (!trimmed.isEmpty() && !QFileInfo(QString(trimmed).replace(u'\\', u'/')).isDir())
                    Warn(entry, QStringLiteral("%1: %2 is not a directory: remote commands add no "
                                               "files")
                                    .arg(name, quoted(trimmed)));
                break;
            case ValueKind::OperatorList:
                // Empty means obey anybody and passes; text of blanks only, such as two spaces,
                // fails.
                if (!value.isEmpty() && trimmed.isEmpty())
                    fail(entry, QStringLiteral("%1 holds only blanks: give the masks of the "
                                               "operators, or leave it empty to obey anybody")
                                    .arg(name));
                break;
        }
    }
}
