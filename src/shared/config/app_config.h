#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

// The process's configuration object. It carries no fields of its own (the configuration
// values live in AppValues and AppSettings); it exists once per process and is registered as
// an asynchronous singleton whose initialisation completes at once.
class AppConfig
{
public:
    // The one instance; every call returns the same object.
    static std::shared_ptr<AppConfig> instance();

    QCoro::Task<void> init();
    bool isInitialized() const { return m_initialized; }

private:
    AppConfig() = default;
    bool m_initialized = false;
};
