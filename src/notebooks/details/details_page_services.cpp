/*
 * Opens the notebook page for callers of the provider by copying their request into the page's
 * params; no controller is passed, so the page makes its own.
 */
#include "notebooks/details/details_page.h"
#include "notebooks/store/notebook_provider.h"

QWidget* NotebookProvider::buildDetailsPage(const DetailsPageParams& params, QWidget* parent)
{
    return new DetailsPage({ .notebook = params.notebook,
                               .isCreate = params.isCreate,
                               .source = params.source,
                               .note = params.note,
                               .macEmbedded = params.embedded,
                               .onClose = params.onClose },
        parent);
}
