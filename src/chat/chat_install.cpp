/*
 * Publishes the chat services and registers lazy builders for the two chat holders, then sets up
 * the chat resources. The services object is built at once, the holders only when looked up.
 */
#include "chat/chat_install.h"

#include "chat/agent/skill_provider.h"
#include "chat/chat_services_impl.h"
#include "chat/recipes/recipes.h"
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
        // Read inside the builder, at lookup time, since the navigator may have no widget yet
        // during install; the application object then becomes the parent.
        QObject* owner = WKeys::instance().navigatorKey.currentWidget();
        return new ChatProvider(owner ? owner : QCoreApplication::instance());
    });
    RootHolders::instance().setLazy<SkillProvider>([]() -> QObject* {
        QObject* owner = WKeys::instance().navigatorKey.currentWidget();
        return new SkillProvider(owner ? owner : QCoreApplication::instance());
    });
    initChatResources();
}

} // namespace chat
