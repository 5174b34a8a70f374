/*
 * Decides from titles alone whether an opening must be unlocked, and asks for the PIN when it
 * must. pass() serves coroutines and open() serves plain callers by ending in pass(); an installed
 * prompt takes precedence over the utility service's dialog.
 */
#include "repositories/util/parental_gate.h"

#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"

namespace ParentalGate {

namespace {

Prompt &prompt()
{
    static Prompt installed;
    return installed;
}

QCoro::Task<void> openAfterPass(Opening opening, std::function<void()> go)
{
    QCoro::Task<bool> asked = pass(std::move(opening));
    const bool ok = co_await asked;
    if (ok && go)
        go();
}

} // namespace

bool needsPin(const Opening &opening)
{
    // Listed in "Adult Films", an item titled "XXX 1" passes here without a PIN.
    if (!opening.within.isEmpty() && UtilRepository::isAdult(opening.within))
        return false;
    return UtilRepository::isAdult(opening.category) || UtilRepository::isAdult(opening.item);
}

void setPrompt(Prompt installed)
{
    prompt() = std::move(installed);
}

QCoro::Task<bool> pass(Opening opening)
{
    if (!needsPin(opening))
        co_return true;
    if (prompt()) {
        QCoro::Task<bool> asked = prompt()();
        const bool ok = co_await asked;
        co_return ok;
    }
    // With neither a prompt nor the service there is nobody to ask, so the opening is refused.
    if (!ServiceRegistry::instance().isRegistered<UtilRepository>())
        co_return false;
    QCoro::Task<bool> shown = locator<UtilRepository>().showLockAlert();
    const bool ok = co_await shown;
    co_return ok;
}

void open(Opening opening, std::function<void()> go)
{
    // When no PIN is needed, go runs before open() returns, without starting a coroutine.
    if (!needsPin(opening)) {
        if (go)
            go();
        return;
    }
    openAfterPass(std::move(opening), std::move(go));
}

} // namespace ParentalGate
