#pragma once

#include <QString>
#include <stdexcept>

// A fault that ends start-up: the message names the file, the place in it where
// known, the element and the problem. main() prints it and exits with status 1.
class StartupError : public std::runtime_error {
public:
    explicit StartupError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// A fault in a definition file, located at an element.
class DefinitionError : public StartupError {
public:
    DefinitionError(const QString& file, int line, int column, const QString& element,
                    const QString& problem);
    static QString format(const QString& file, int line, int column, const QString& element,
                          const QString& problem);
};

// A value that does not fit where it has to go (a dimension whose twips overflow
// 32 bits, a font size beyond 16 bits). Loaders turn it into a DefinitionError
// that names the element.
class ValueOverflow : public std::overflow_error {
public:
    explicit ValueOverflow(const QString& what);
    QString message() const { return QString::fromUtf8(what()); }
};
