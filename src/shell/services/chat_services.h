#pragma once

#include "shell/services/services.h"

#include <QObject>

#include <functional>

class QWidget;

// What the shell uses of the chat subsystem: the chat with all notebooks. The default is a
// titled placeholder page.
class ChatServices : public QObject {
    Q_OBJECT
public:
    struct RagPageParams {
        bool startWithDictation = false;
        bool embedded = true;
        std::function<void()> onShowAllNotebooks {};
    };
    virtual QWidget* buildRagPage(const RagPageParams& params, QWidget* parent);
};

template <> struct ServiceDefault<ChatServices> {
    static std::shared_ptr<ChatServices> makeDefault() { return std::make_shared<ChatServices>(); }
};
