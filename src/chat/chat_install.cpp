#include "chat/chat_install.h"

#include "chat/chat_services_impl.h"
#include "chat/store/chat_provider.h"
#include "kit/w_keys.h"
#include "shell/services/services.h"
#include "shell/startup/root_holders.h"

#include <QCoreApplication>

#include <memory>

namespace chat {

void install()
{
    Services::set<ChatServices>(std::make_shared<ChatServicesImpl>());

    // Built when first looked up, owned by the root it is found under.
    RootHolders::instance().setLazy<ChatProvider>([]() -> QObject* {
        QObject* owner = WKeys::instance().navigatorKey.currentWidget();
        return new ChatProvider(owner ? owner : QCoreApplication::instance());
    });
}

} // namespace chat
