#include "account/account_install.h"
#include "chat/chat_install.h"
#include "engine/host_context.h"
#include "engine/startup_trace.h"
#include "export/export_install.h"
#include "notebooks/notebooks_install.h"
#include "notes/notes_install.h"
#include "outputs/outputs_install.h"
#include "recording/recording_install.h"
#include "shell/shell_install.h"
#include "shell/startup/first_show.h"
#include "shell/startup/app_start.h"
#include "sources/sources_install.h"

#include <exception>

extern "C" __attribute__((visibility("default"))) int ostrel_app_entry(const OstrelHostContext* context)
{
    traceStartup("app_entry");
    if (!context || context->abiVersion != kOstrelAbiVersion)
        return kOstrelEntryAbiMismatch;
    if (!context->messenger || !context->rootHost)
        return kOstrelEntryFailed;
    try {
        // This start shows a window: what the installs leave for after its first frame waits for
        // that frame, rather than for the next turn of the event loop, in the middle of start-up.
        if (context->rootReady)
            FirstShow::instance().expect();
        // Each subsystem registers its services, in layer order, before start-up runs.
        shell::install();
        recording::install(context->messenger);
        sources::install();
        notes::install();
        notebooks::install();
        chat::install();
        outputs::install();
        exporting::install();
        account::install();
        AppStart::RootReady rootReady;
        if (context->rootReady)
            rootReady = context->rootReady;
        AppStart::launch(context->rootHost, context->messenger, std::move(rootReady));
        return kOstrelEntryOk;
    } catch (const std::exception&) {
        return kOstrelEntryFailed;
    }
}
