#include "export/export_install.h"

#include "export/html/md_inline_styler.h"
#include "export/md_export_services.h"

namespace exporting {

void install()
{
    // The compiled light rules are made once per process: build them at start rather than on
    // the first rich copy.
    MdInlineStyler::instance();
    Services::set<ExportServices>(std::make_shared<MdExportServices>());
}

} // namespace exporting
