#pragma once

#include <QString>
#include <QtGlobal>

// The lenient reading of a number: the leading number of a text. Blanks, tabs
// and line feeds are ignored wherever they stand; a sign, "." as the decimal
// point and an exponent are read; "&H" and "&O" introduce hexadecimal and octal
// digits. Reading stops at the first character that cannot continue the number.
// A text without a leading number gives 0. Never fails.
double Val(const QString& text);

// Rounds to the nearest whole number, halves to the even neighbour.
double RoundHalfEven(double value);

// RoundHalfEven narrowed to 32 bits; throws ValueOverflow when it does not fit.
qint32 RoundToInt32(double value);

// The strict reading: the whole text, surrounding blanks allowed, must be a
// number ("." as the decimal point). Returns false for the empty text and for
// anything that is not a number.
bool StrictNumber(const QString& text, double* result);
