/*
 * Turns the store's string lists into hash lookups, dropping empty ids and resume entries that
 * have no dash.
 */
#include "repositories/content/content_marks.h"

IdSet::IdSet(const QStringList &ids)
{
    m_ids.reserve(size_t(ids.size()));
    for (const QString &id : ids) {
        if (!id.isEmpty())
            m_ids.insert(id.toStdString());
    }
}

ResumeMap::ResumeMap(const QStringList &entries)
{
    for (const QString &entry : entries) {
        const qsizetype firstDash = entry.indexOf(QLatin1Char('-'));
        if (firstDash < 0)
            continue;
        const std::string id = entry.left(firstDash).toStdString();
        if (m_fractions.find(id) != m_fractions.end())
            continue;
        bool ok = false;
        // "42-0.35" gives id "42" and 0.35. A tail that is not a number is stored as 0.0 and still
        // blocks later entries of that id.
        const double value = entry.mid(entry.lastIndexOf(QLatin1Char('-')) + 1).toDouble(&ok);
        m_fractions.emplace(id, ok ? value : 0.0);
    }
}

double ResumeMap::fraction(std::string_view id) const
{
    if (m_fractions.empty())
        return 0.0;
    const auto it = m_fractions.find(id);
    return it == m_fractions.end() ? 0.0 : it->second;
}
