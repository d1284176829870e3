#include "export/export_install.h"

#include "export/html/md_inline_styler.h"

namespace exporting {

void install()
{
    // The compiled light rules are made once per process: build them at start rather than on
    // the first rich copy.
    MdInlineStyler::instance();
}

} // namespace exporting
