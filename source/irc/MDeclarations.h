#pragma once

#include <QString>
#include <QStringList>

// String utilities of the IRC link. Positions are 0-based here; texts of any
// length are handled (counts are not limited to 16 bits).

// Splits `text` at every occurrence of `separator`: n separators give n + 1
// items, empty ones included, in order. "No list" is the empty list: it is
// returned when the separator is not exactly one character long or the text
// is shorter than three characters. A real list always has an item.
QStringList SplitAt(const QString& text, const QString& separator);

// Part 1 (before) or part 2 (after) of `text` around the first occurrence of
// `separator`. The empty text for any other part number, a separator that is
// not one character, or a text shorter than three characters; also when the
// separator does not occur.
QString PartAt(const QString& text, const QString& separator, int part);

// Replaces every occurrence of the one character `character` by
// `replacement`. The text comes back unchanged when it is empty, when
// `character` is not exactly one character long, or when it does not occur.
QString ReplaceChar(const QString& text, const QString& character, const QString& replacement);

// The text without the spaces (only U+0020) at both ends.
QString TrimSpaces(const QString& text);
