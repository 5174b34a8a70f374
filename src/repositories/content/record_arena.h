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
// a record costs no control block of its own, and records of one type lie in blocks of their own,
// one after another, so the arena finds them again to destroy them without a word of bookkeeping
// per record. They are destroyed, and the memory freed, when the last pointer to any of them is
// gone: a record kept alive keeps its whole list's memory, like it keeps the text. So a record
// must never hold a pointer to a record of its own arena (that arena would never be freed):
// records that others list go into an arena of their own.
// Threading: allocate from one thread; pointers may be dropped from any thread.
class RecordArena
{
public:
    explicit RecordArena(std::shared_ptr<const QByteArray> text);
    ~RecordArena();
    RecordArena(const RecordArena &) = delete;
    RecordArena &operator=(const RecordArena &) = delete;

    // Destroys the record at the given address.
    using Destroy = void (*)(void *);
    // Room for one record of the type that `destroy` ends (size bytes, at most 8-byte aligned).
    void *allocate(Destroy destroy, std::size_t size);
    // Gives back the room allocate() just gave for `destroy`'s type: the record was not made.
    void unallocate(Destroy destroy);
    // No more records: the unused ends of the last blocks go back to the system (a huge page
    // faulted in whole would otherwise keep up to 2 MB of nothing per type and list).
    void finish();

private:
    struct Block {
        char *begin;
        char *end; // of what is used
    };
    // The records of one type.
    struct Chain {
        Destroy destroy;
        std::size_t stride;
        std::vector<Block> blocks;
        char *cursor = nullptr;
        char *limit = nullptr;
    };
    Chain &chainOf(Destroy destroy, std::size_t stride);
    void grow(Chain &chain);

    std::shared_ptr<const QByteArray> m_text;
    std::vector<Chain> m_chains;
    Chain *m_last = nullptr;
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
        static_assert(alignof(T) <= 8, "records lie at 8-byte steps");
        void *slot = m_arena->allocate(&destroy<T>, sizeof(T));
        T *record = nullptr;
        try {
            record = new (slot) T();
        } catch (...) {
            m_arena->unallocate(&destroy<T>);
            throw;
        }
        return std::shared_ptr<T>(m_arena, record);
    }

private:
    template <typename T>
    static void destroy(void *p)
    {
        static_cast<T *>(p)->~T();
    }

    std::shared_ptr<RecordArena> m_arena;
};
