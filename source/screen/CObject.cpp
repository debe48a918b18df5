/*
 * Hides a screen object's control by moving it out of sight, and shows it at its stored place.
 */
#include "CObject.h"

#include "Control.h"
#include "Elements.h"

void CObject::Hide() {
    MoveOffScreen(h);
}

void CObject::Show() {
    if (!h)
        return;
    if (IsLine) {
        if (auto* line = qobject_cast<LineControl*>(h))
            line->SetStart(X, Y);
        return;
    }
    h->Move(X, Y);
}
