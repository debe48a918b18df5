#pragma once

#include <QHash>
#include <QString>
#include <iterator>

// Where the first item of each name stands in a list that grows at its end,
// so that a lookup costs the same for any length of the list. Items appended
// since the last lookup are taken in by the next one, and a list that got
// shorter is indexed afresh; a list emptied and filled again needs clear().
class FirstOfName {
public:
    // The position of the first item of `list` whose nameOf(item) is `name`,
    // or -1.
    template <typename List, typename NameOf>
    qsizetype find(const List& list, const QString& name, NameOf nameOf) {
        const qsizetype size = qsizetype(std::size(list));
        if (m_indexed > size)
            clear();
        for (; m_indexed < size; ++m_indexed) {
            const QString& itemName = nameOf(list[m_indexed]);
            if (!m_first.contains(itemName))
                m_first.insert(itemName, m_indexed);
        }
        return m_first.value(name, -1);
    }

    void clear() {
        m_first.clear();
        m_indexed = 0;
    }

private:
    QHash<QString, qsizetype> m_first;
    qsizetype m_indexed = 0;
};
