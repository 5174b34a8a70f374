#pragma once

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

// Memory for the records of one parsed list: bump-allocated in large blocks (huge pages where the
// system offers them), together with the text the records' fields point into. A list of 100,000
// records then costs a few dozen block faults instead of 100,000 heap allocations, and touching
// fresh memory is what big lists pay for most. Freed when the last record made in it is gone;
// a record kept alive keeps its whole list's memory, like it keeps the text.
// Threading: allocate from one thread; references may be dropped from any thread.
class RecordArena
{
public:
    // The records' size follows the text's, so a small text gets a small first block.
    static RecordArena *create(std::shared_ptr<const QByteArray> text);

    void *allocate(std::size_t bytes, std::size_t alignment);
    void ref() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void deref() noexcept
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    explicit RecordArena(std::shared_ptr<const QByteArray> text) : m_text(std::move(text))
    {
        m_expected = m_text ? std::size_t(m_text->size()) * 2 : 0;
    }
    ~RecordArena();

    std::atomic<long> m_refs{0};
    std::shared_ptr<const QByteArray> m_text;
    std::vector<void *> m_blocks;
    char *m_cursor = nullptr;
    char *m_end = nullptr;
    std::size_t m_expected = 0;
};

// Allocator handed to std::allocate_shared: each copy holds a reference on the arena.
template <typename T>
class ArenaAllocator
{
public:
    using value_type = T;

    explicit ArenaAllocator(RecordArena *arena) noexcept : m_arena(arena) { m_arena->ref(); }
    ArenaAllocator(const ArenaAllocator &other) noexcept : m_arena(other.m_arena) { m_arena->ref(); }
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U> &other) noexcept : m_arena(other.arena())
    {
        m_arena->ref();
    }
    ArenaAllocator &operator=(const ArenaAllocator &) = delete;
    ~ArenaAllocator() { m_arena->deref(); }

    T *allocate(std::size_t n) { return static_cast<T *>(m_arena->allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T *, std::size_t) noexcept {}

    RecordArena *arena() const noexcept { return m_arena; }
    template <typename U>
    bool operator==(const ArenaAllocator<U> &other) const noexcept { return m_arena == other.arena(); }

private:
    RecordArena *m_arena;
};

// Holds the arena for the duration of a parse.
class ArenaScope
{
public:
    explicit ArenaScope(std::shared_ptr<const QByteArray> text) : m_arena(RecordArena::create(std::move(text)))
    {
        m_arena->ref();
    }
    ~ArenaScope() { m_arena->deref(); }
    ArenaScope(const ArenaScope &) = delete;
    ArenaScope &operator=(const ArenaScope &) = delete;

    template <typename T>
    std::shared_ptr<T> make() const
    {
        return std::allocate_shared<T>(ArenaAllocator<T>(m_arena));
    }

private:
    RecordArena *m_arena;
};
