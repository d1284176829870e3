/*
 * Builds the page's bar for the notebook provider, always in its embedded form, by copying the
 * caller's values into DpTop's own params.
 */
#include "notebooks/bars/dp_top.h"
#include "notebooks/store/notebook_provider.h"

QWidget* NotebookProvider::buildDpTop(const DpTopParams& params, QWidget* parent)
{
    return new DpTop({ .notebook = params.notebook,
                         .source = params.source,
                         .sources = params.sources,
                         .onAction = params.onAction,
                         .macEmbedded = true,
                         .leading = params.leading,
                         .isRecording = params.isRecording },
        parent);
}
