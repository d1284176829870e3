#include "chat/chat_install.h"

#include "chat/chat_services_impl.h"
#include "chat/store/chat_provider.h"
#include "kit/w_keys.h"
#include "shell/services/services.h"
#include "shell/startup/app_root.h"

#include <QCoreApplication>

#include <memory>

namespace chat {

void install()
{
    Services::set<ChatServices>(std::make_shared<ChatServicesImpl>());

    // Holder 6: built when first looked up, owned by the root it is found under.
    static qsizetype slot = -1;
    AppRoot::placeLazyHolder(slot, [] {
        WKeys::instance().mountLazy<ChatProvider>([]() -> QObject* {
            QObject* owner = WKeys::instance().navigatorKey.currentWidget();
            return new ChatProvider(owner ? owner : QCoreApplication::instance());
        });
    });
}

} // namespace chat
