#pragma once

#include "kit/w_keys.h"

// Process-wide view keys of the app.
class Keys {
public:
    // The notebook page's title block: the source pane reads the title's height through it.
    static WGlobalKey& detailsNotebookTitleKey()
    {
        static WGlobalKey key { QStringLiteral("detailsNotebookTitleKey") };
        return key;
    }
};
