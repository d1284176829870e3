#include "export/export_install.h"

#include "export/html/md_inline_styler.h"
#include "export/md_export_services.h"
#include "export/publish/publish_post_openers.h"
#include "export/publish/publish_profile_provider.h"
#include "kit/w_keys.h"
#include "outputs/brainrot/brainrot_page.h"
#include "outputs/slides/image_slide_details_page.h"
#include "shell/startup/first_show.h"
#include "shell/startup/root_holders.h"

#include <QCoreApplication>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initExportResources()
{
    Q_INIT_RESOURCE(export_assets);
}

namespace exporting {

void install()
{
    // The compiled light rules are made once per process: build them once the first screen is
    // drawn rather than on the first rich copy.
    FirstShow::instance().afterFirstFrame(QCoreApplication::instance(), [] { MdInlineStyler::instance(); });
    initExportResources();
    Services::set<ExportServices>(std::make_shared<MdExportServices>());
    PublishPostOpeners::imageViewer = [](QWidget* context, PostModel post) {
        return ImageSlideDetailsPage::open(context, std::move(post));
    };
    PublishPostOpeners::shortVideoPage = [](QWidget* context, PostModel post) {
        return BrainrotPage::open(context, std::move(post));
    };
    // Built when first looked up, owned by the root it is found under.
    RootHolders::instance().setLazy<PublishProfileProvider>([]() -> QObject* {
        QObject* owner = WKeys::instance().navigatorKey.currentWidget();
        return new PublishProfileProvider(owner ? owner : QCoreApplication::instance());
    });
}

} // namespace exporting
