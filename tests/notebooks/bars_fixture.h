#pragma once

#include "../ui_kit/sheets_fixture.h"
#include "notebooks_fixture.h"

#include "kit/w_i18n.h"
#include "kit/w_keys.h"

namespace notebookstest {

// The notebook page's bars: the notebooks' fixture with the sheets' world (themes, English texts,
// a navigator) held as a helper.
class BarsFixture : public NotebooksFixture {
protected:
    using Ui = SheetsHelper;
    void SetUp() override
    {
        ui.SetUp();
        NotebooksFixture::SetUp();
        WKeys::instance().navigatorKey.mount(ui.navigator.get());
    }
    void TearDown() override
    {
        NotebooksFixture::TearDown();
        ui.TearDown();
        // Later suites read message keys untranslated.
        WI18n::instance().resetForTesting();
    }
    // A configuration holder over `config`; the views' navigator stays the mounted one.
    void useConfig(const Json& config)
    {
        mountConfig(config);
        WKeys::instance().navigatorKey.mount(ui.navigator.get());
    }

    Ui ui;
};

} // namespace notebookstest
