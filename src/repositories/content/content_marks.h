#pragma once

#include <QStringList>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// The user's marks for one content kind, read from the playlist store once before a list is
// built and looked up by raw id bytes, so building a record allocates nothing for its marks.
// Threading: build on the UI thread, then read-only from any thread.
class IdSet
{
public:
    IdSet() = default;
    explicit IdSet(const QStringList &ids);
    bool contains(std::string_view id) const { return !m_ids.empty() && m_ids.find(id) != m_ids.end(); }
    bool isEmpty() const { return m_ids.empty(); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> m_ids;
};

// "continue-watch-movies": id "-" fraction, newest first; the first entry of an id wins.
class ResumeMap
{
public:
    ResumeMap() = default;
    explicit ResumeMap(const QStringList &entries);
    double fraction(std::string_view id) const;

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, double, Hash, std::equal_to<>> m_fractions;
};

struct ListMarks {
    IdSet favorites;
    IdSet watched;
    ResumeMap resume;
};
