#include "shell/startup/root_pages.h"

#include "kit/store/w_storage_utils.h"

namespace {

RootPages::Factory& homeFactory()
{
    static RootPages::Factory factory;
    return factory;
}

RootPages::Factory& loginFactory()
{
    static RootPages::Factory factory;
    return factory;
}

} // namespace

void RootPages::setHomeFactory(Factory factory) { homeFactory() = std::move(factory); }
void RootPages::setLoginFactory(Factory factory) { loginFactory() = std::move(factory); }

bool RootPages::signedIn() { return !WStorageUtils::getString(QStringLiteral("login_id")).value_or(QString()).isEmpty(); }

QWidget* RootPages::build(QWidget* parent)
{
    const Factory& factory = signedIn() ? homeFactory() : loginFactory();
    QWidget* page = factory ? factory(parent) : nullptr;
    if (!page) {
        page = new QWidget(parent);
        page->setObjectName(signedIn() ? QStringLiteral("HomePagePending") : QStringLiteral("LoginPagePending"));
    }
    return page;
}
