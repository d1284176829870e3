#include "engine/host_context.h"

#include <QLayout>
#include <QWidget>

#include <exception>

namespace {

int startApp(const OstrelHostContext& context)
{
    auto* root = new QWidget(context.rootHost);
    root->setObjectName(QStringLiteral("OstrelRootView"));
    if (QLayout* layout = context.rootHost->layout())
        layout->addWidget(root);
    return kOstrelEntryOk;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int ostrel_app_entry(const OstrelHostContext* context)
{
    if (!context || context->abiVersion != kOstrelAbiVersion)
        return kOstrelEntryAbiMismatch;
    if (!context->messenger || !context->rootHost)
        return kOstrelEntryFailed;
    try {
        return startApp(*context);
    } catch (const std::exception&) {
        return kOstrelEntryFailed;
    }
}
