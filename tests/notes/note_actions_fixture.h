#pragma once

#include "note_store_fixture.h"

#include "kit/theme/app_theme.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_route.h"
#include "notes/actions/note_mixin.h"
#include "support/task_outcome.h"

#include <QLabel>
#include <QPushButton>

#include <memory>

namespace noteactionstest {

using namespace notestoretest;

// The stand-in server, notebook 5 open in a mounted note store, a navigator over a host page
// that owns a NoteMixin.
class NoteActionsFixture : public NoteStoreFixture {
protected:
    void SetUp() override
    {
        NoteStoreFixture::SetUp();
        mountConfig(Json::object());
        AppTheme::instance().init(false);
        WNavigator::setAnimationsEnabled(false);
        host = new QLabel(QStringLiteral("page"));
        navigator = std::make_unique<WNavigator>(host);
        navigator->resize(900, 700);
        navigator->show();
        WKeys::instance().navigatorKey.mount(navigator.get());
        provider = std::make_unique<NoteProvider>();
        WKeys::instance().mount(provider.get());
        await(provider->start(notebook(5), false, false));
        mixin = new NoteMixin(host, [this] { ++closed; });
    }
    void TearDown() override
    {
        provider.reset();
        navigator.reset();
        AppTheme::resetForTest();
        NoteStoreFixture::TearDown();
    }

    // Stores the note in notebook 5's store and on the server, as a synced note.
    NoteModel seed(const char* text)
    {
        NoteModel note = noteOf(text);
        server.addRecord(QStringLiteral("zub_notes"), note.toJson());
        await(provider->addToLocal(note));
        return note;
    }

    // The open alert's button with `index` (0 cancel, 1 confirm), once the alert shows.
    bool answerAlert(bool confirm)
    {
        if (!waitUntil([&] { return qobject_cast<WMacAlertView*>(navigator->currentRoute()->view()) != nullptr; }))
            return false;
        auto* alert = qobject_cast<WMacAlertView*>(navigator->currentRoute()->view());
        alert->buttons().at(confirm ? 1 : 0)->click();
        return true;
    }

    QLabel* host = nullptr;
    std::unique_ptr<WNavigator> navigator;
    std::unique_ptr<NoteProvider> provider;
    NoteMixin* mixin = nullptr;
    int closed = 0;
};

} // namespace noteactionstest
