#pragma once

#include <QByteArray>

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

// Memory for the records of one parsed list: bump-allocated in large blocks (huge pages where the
// system offers them), together with the text the records' fields point into. A list of 100,000
// records then costs a few dozen block faults instead of 100,000 heap allocations, and touching
// fresh memory is what big lists pay for most.
// The records share the arena's one reference count (a record's pointer aliases the arena's), so
// a record costs no control block of its own; each carries one word that destroys it. The records
// are destroyed, and the memory freed, when the last pointer to any of them is gone: a record kept
// alive keeps its whole list's memory, like it keeps the text.
// Threading: allocate from one thread; pointers may be dropped from any thread.
class RecordArena
{
public:
    explicit RecordArena(std::shared_ptr<const QByteArray> text);
    ~RecordArena();
    RecordArena(const RecordArena &) = delete;
    RecordArena &operator=(const RecordArena &) = delete;

    // Destroys the record at the given address and gives its size.
    using Destroy = std::size_t (*)(void *);
    // Room for one record of at most 8-byte alignment after its header word, which holds
    // `destroy` (set once the record is made).
    void *allocateRecord(std::size_t bytes, Destroy *&header);
    // No more records: the unused end of the last block goes back to the system (a huge page
    // faulted in whole would otherwise keep up to 2 MB of nothing per list).
    void finish();

private:
    struct Block {
        char *begin;
        char *end; // of what is used
    };
    std::shared_ptr<const QByteArray> m_text;
    std::vector<Block> m_blocks;
    char *m_cursor = nullptr;
    char *m_limit = nullptr;
    std::size_t m_expected = 0;
};

// Holds the arena for the duration of a parse and makes its records.
class ArenaScope
{
public:
    explicit ArenaScope(std::shared_ptr<const QByteArray> text)
        : m_arena(std::make_shared<RecordArena>(std::move(text)))
    {
    }
    ~ArenaScope() { m_arena->finish(); }
    ArenaScope(const ArenaScope &) = delete;
    ArenaScope &operator=(const ArenaScope &) = delete;

    template <typename T>
    std::shared_ptr<T> make() const
    {
        static_assert(alignof(T) <= alignof(std::max_align_t) && alignof(T) <= 8, "records follow an 8-byte header");
        RecordArena::Destroy *header = nullptr;
        void *slot = m_arena->allocateRecord(sizeof(T), header);
        *header = &skip<T>; // not made yet: a throwing constructor leaves nothing to destroy
        T *record = new (slot) T();
        *header = &destroy<T>;
        return std::shared_ptr<T>(m_arena, record);
    }

private:
    template <typename T>
    static std::size_t skip(void *)
    {
        return sizeof(T);
    }
    template <typename T>
    static std::size_t destroy(void *p)
    {
        static_cast<T *>(p)->~T();
        return sizeof(T);
    }

    std::shared_ptr<RecordArena> m_arena;
};
