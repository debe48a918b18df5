#include "Settings.h"

#include "Numbers.h"
#include "XmlNode.h"

QList<CSetting> gSettings;

QVariant GetSetting(const QString& name) {
    for (const CSetting& s : std::as_const(gSettings)) {
        if (s.Name == name)
            return s.Value;
    }
    return QVariant();
}

QVariant GetSetting(const QString& name, const QVariant& value) {
    for (CSetting& s : gSettings) {
        if (s.Name == name) {
            s.Value = value;
            return value;
        }
    }
    gSettings.append(CSetting{name, value});
    return value;
}

void AddSetting(const QString& name, const QVariant& value) {
    gSettings.append(CSetting{name, value});
}

void LoadSettings() {
    XmlNode doc;
    if (!doc.LoadFile(QStringLiteral("settings.xml")))
        return;  // no file: the defaults hold
    const int count = doc.ChildCount();
    for (int i = 0; i < count; ++i) {
        const XmlNode entry = doc.ChildAt(i);
        if (entry.ElementName() != QLatin1String("entry"))
            continue;
        GetSetting(entry.GetAttribute(QStringLiteral("name")),
                   QVariant(entry.GetAttribute(QStringLiteral("value"))));
    }
}

void ClearSettings() {
    gSettings.clear();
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
