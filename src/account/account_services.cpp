/*
 * Hands the shell a new BindAccountPage, passing on callback and parent.
 */
#include "account/account_services.h"

#include "account/settings/bind_account_page.h"

QWidget* AccountServicesImpl::buildBindAccountPage(std::function<void()> onBound, QWidget* parent)
{
    return new BindAccountPage(std::move(onBound), parent);
}
