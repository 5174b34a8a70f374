#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

// One process-wide map from a type to its single instance. Lazy singletons are built on first
// request and then shared; nothing is ever unregistered. Asking for an unregistered type is a
// programming error and aborts.
// Threading: UI thread only.
class ServiceRegistry
{
public:
    static ServiceRegistry &instance();

    template <typename T>
    void registerLazySingleton(std::function<T *()> factory)
    {
        Entry &e = m_entries[std::type_index(typeid(T))];
        e.instance.reset();
        e.factory = [f = std::move(factory)]() -> std::shared_ptr<void> { return std::shared_ptr<T>(f()); };
    }

    // An already-built instance (used for the asynchronous singletons once they are ready).
    template <typename T>
    void registerSingleton(std::shared_ptr<T> value)
    {
        Entry &e = m_entries[std::type_index(typeid(T))];
        e.factory = nullptr;
        e.instance = std::move(value);
    }

    // An asynchronous singleton: the instance is registered now and its initialisation, already
    // started, is awaited by allReady().
    template <typename T>
    void registerSingletonAsync(std::shared_ptr<T> value, QCoro::Task<void> initialisation)
    {
        registerSingleton<T>(std::move(value));
        m_pending.push_back(std::move(initialisation));
    }

    // Completes when every asynchronous singleton has finished its initialisation.
    QCoro::Task<void> allReady();

    template <typename T>
    T &get()
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        if (it == m_entries.end())
            qFatal("ServiceRegistry: type %s is not registered", typeid(T).name());
        Entry &e = it->second;
        if (!e.instance)
            e.instance = e.factory();
        return *static_cast<T *>(e.instance.get());
    }

    template <typename T>
    bool isRegistered() const
    {
        return m_entries.count(std::type_index(typeid(T))) != 0;
    }

    // Drops every registration; for tests that need a fresh process state.
    void reset();

private:
    struct Entry {
        std::function<std::shared_ptr<void>()> factory;
        std::shared_ptr<void> instance;
    };
    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<QCoro::Task<void>> m_pending;
};

// Shorthand used throughout: locator<StorageRepository>().
template <typename T>
T &locator()
{
    return ServiceRegistry::instance().get<T>();
}
