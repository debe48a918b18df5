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

// A fault in a definition file, located at an element. The parts are kept, so
// that the checker can write them in its own form.
class DefinitionError : public StartupError {
public:
    DefinitionError(const QString& file, int line, int column, const QString& element,
                    const QString& problem);
    static QString format(const QString& file, int line, int column, const QString& element,
                          const QString& problem);

    const QString& file() const { return m_file; }
    int line() const { return m_line; }
    int column() const { return m_column; }
    const QString& element() const { return m_element; }
    const QString& problem() const { return m_problem; }

private:
    QString m_file;
    int m_line = 0;
    int m_column = 0;
    QString m_element;
    QString m_problem;
};

// A value that does not fit where it has to go (a dimension whose twips overflow
// 32 bits, a font size beyond 16 bits). Loaders turn it into a DefinitionError
// that names the element.
class ValueOverflow : public std::overflow_error {
public:
    explicit ValueOverflow(const QString& what);
    QString message() const { return QString::fromUtf8(what()); }
};

// A text from a definition file as messages quote it: at most `limit`
// characters, the rest cut off with "...". A file may hold attributes of any
// length; a message stays one readable line.
QString Excerpt(const QString& text, int limit = 60);
