/*
 * Gives delegates without a PIN prompt a default answer: stay locked.
 */
#include "repositories/util/ui_delegate.h"

QCoro::Task<bool> UiDelegate::showLockAlert()
{
    co_return false;
}
