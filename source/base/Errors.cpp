/*
 * Builds the start-up fault messages: a definition fault formats its place and element into the
 * text its base class carries, and keeps each part for callers that write their own form.
 */
#include "Errors.h"

StartupError::StartupError(const QString& message) : std::runtime_error(message.toStdString()) {}

DefinitionError::DefinitionError(const QString& file, int line, int column, const QString& element,
                                 const QString& problem)
    : StartupError(format(file, line, column, element, problem)),
      m_file(file),
      m_line(line),
      m_column(column),
      m_element(element),
      m_problem(problem) {}

QString DefinitionError::format(const QString& file, int line, int column, const QString& element,
                                const QString& problem) {
    QString where = file;
    if (line > 0) {
        where += QStringLiteral(":%1").arg(line);
        if (column > 0)
            where += QStringLiteral(":%1").arg(column);
    }
    QString text = where + QStringLiteral(": ");
    if (!element.isEmpty())
        text += QStringLiteral("element %1: ").arg(element);
    return text + problem;
}

ValueOverflow::ValueOverflow(const QString& what) : std::overflow_error(what.toStdString()) {}

QString Excerpt(const QString& text, int limit) {
    if (text.size() <= limit)
        return text;
    // The "..." follows the limit, so the result can be three characters longer.
    return text.left(limit) + QStringLiteral("...");
}
