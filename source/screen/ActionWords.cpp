/*
 * Lower-cases an action, but keeps the address after "url:" as written.
 */
#include "ActionWords.h"

QString NormalizedAction(const QString& written) {
    if (written.startsWith(kUrlAction, Qt::CaseInsensitive))
        return kUrlAction + written.mid(kUrlAction.size());
    return written.toLower();
}
