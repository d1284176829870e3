#pragma once

#include "../ui_kit/sheets_fixture.h"
#include "chat_fixture.h"

#include "export/export_install.h"
#include "kit/theme/w_screen_util.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "shell/services/services.h"

#include <QKeyEvent>

namespace chattest {

// The chat views' world: themes, English texts, a navigator and the app's Markdown view, over a
// mounted chat store with notebook 5 open.
class ChatViewsTest : public ChatFixture {
protected:
    using Ui = SheetsHelper;

    void SetUp() override
    {
        ui.SetUp();
        ChatFixture::SetUp();
        exporting::install();
        provider = std::make_unique<ChatProvider>();
        WKeys::instance().mount(provider.get());
        await(provider->start(chatNotebook(5), ChatProvider::getStoreByNotebook(chatNotebook(5))));
    }
    void TearDown() override
    {
        WKeys::instance().unmount(provider.get());
        provider.reset();
        Services::resetForTests();
        ChatFixture::TearDown();
        ui.TearDown();
        // Later suites read message keys untranslated.
        WI18n::instance().resetForTesting();
    }

    // A key press and release on `view`, as typing does.
    static void key(QWidget* view, int code, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
        QApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
        QApplication::sendEvent(view, &release);
    }

    static void show(QWidget* view, QSize size = {})
    {
        if (size.isValid())
            view->resize(size);
        view->setAttribute(Qt::WA_DontShowOnScreen, true);
        view->show();
        QApplication::processEvents();
    }

    // A view in a page of the theme's background, light then dark, as <name>.light/.dark.png.
    static void snapshotBoth(const QString& name, const std::function<QWidget*()>& make, QSize size)
    {
        Ui::snapshotBoth(name, make, size);
    }

    Ui ui;
    std::unique_ptr<ChatProvider> provider;
};

} // namespace chattest
