#pragma once

#include "note_actions_fixture.h"
#include "notes_fixture.h"
#include "support/services/bare_services.h"

#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_custom_asset_loader.h"
#include "kit/w_event_emitter.h"
#include "kit/w_i18n.h"
#include "kit/w_path_utils.h"
#include "notes/media/note_utils.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "shell/services/output_services.h"
#include "shell/services/source_services.h"
#include "support/offscreen.h"

#include <QDir>
#include <QTemporaryDir>

namespace notemediatest {

using namespace noteactionstest;

// The first source of each notebook, as the notes ask for it.
using NoteMediaSources = notestest::FakeSourceServices;

// The bare outputs: the tests that drive a road set the outputs' own services.
using NoteMediaOutputs = testsupport::BareOutputServices;

// The note actions fixture with the overlay mounted over the navigator, the kit clock frozen,
// sources of the test's choosing, a private temporary folder and fake
// gallery and share sheet.
class NoteMediaFixture : public NoteActionsFixture {
protected:
    void SetUp() override
    {
        NoteActionsFixture::SetUp();
        // English texts, as a person sees them in the snapshots.
        WCustomAssetLoader::setAssetRootForTesting(QStringLiteral(":/"));
        WI18n::instance().resetForTesting();
        QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        WUiClock::instance().setManual(true);
        overlayRoot = WLoadingUtils::init()(navigator.get());
        testsupport::showOffscreen(overlayRoot, QSize(900, 700));
        sources = std::make_shared<NoteMediaSources>();
        Services::set<SourceServices>(sources);
        outputs = std::make_shared<NoteMediaOutputs>();
        Services::set<OutputServices>(outputs);
        ASSERT_TRUE(temp.isValid());
        savedApplicationDir = WPathUtils::instance().applicationDirectoryPath();
        savedTemporaryDir = WPathUtils::instance().temporaryDirectoryPath();
        WPathUtils::instance().setDirectoriesForTesting(temp.filePath("app"), temp.filePath("tmp"));
        QDir().mkpath(temp.filePath("tmp"));
        gallery = std::make_shared<WFakeGallerySaver>();
        gallery->answer = QVariantMap { { "isSuccess", true }, { "filePath", "/home/ann/Videos/saved.mp4" } };
        WPlatformServices::setGallerySaver(gallery);
        share = std::make_shared<WFakeShareSheet>();
        WPlatformServices::setShareSheet(share);
        picker = std::make_shared<WFakeMediaPicker>();
        WPlatformServices::setMediaPicker(picker);
        NoteUtils::resetBrainrotCleanUpForTests();
    }
    void TearDown() override
    {
        WLoadingUtils::dismiss();
        WPlatformServices::reset();
        WPathUtils::instance().setDirectoriesForTesting(savedApplicationDir, savedTemporaryDir);
        if (overlayRoot) {
            // The navigator belongs to the actions fixture.
            navigator->setParent(nullptr);
            delete overlayRoot;
            overlayRoot = nullptr;
        }
        WUiClock::instance().setManual(false);
        NoteActionsFixture::TearDown();
        WI18n::instance().resetForTesting();
    }

    static bool toastShown(const QString& text)
    {
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        return shown && shown->kind == WOverlayRequest::Kind::toast && shown->text == text;
    }
    static WCustomLoading* customLoading()
    {
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel && WLoadingOverlay::instance().isShowing() ? panel->findChild<WCustomLoading*>() : nullptr;
    }
    // Waits for the cancellable overlay, lets its delay pass on the kit clock and taps cancel.
    bool cancelOverlay(int delayMs)
    {
        if (!waitUntil([] { return customLoading() != nullptr; }))
            return false;
        WUiClock::instance().advance(delayMs);
        if (!customLoading()->isCancelOffered())
            return false;
        customLoading()->cancelButton()->click();
        return true;
    }

    static SourceModel textSource(qint64 id, qint64 nid, const char* content)
    {
        SourceModel source;
        source.id = id;
        source.nid = nid;
        source.type = QStringLiteral("text");
        source.content = QString::fromUtf8(content);
        return source;
    }

    QWidget* overlayRoot = nullptr;
    std::shared_ptr<NoteMediaSources> sources;
    std::shared_ptr<NoteMediaOutputs> outputs;
    std::shared_ptr<WFakeGallerySaver> gallery;
    std::shared_ptr<WFakeShareSheet> share;
    std::shared_ptr<WFakeMediaPicker> picker;
    QTemporaryDir temp;
    QString savedApplicationDir;
    QString savedTemporaryDir;
};

} // namespace notemediatest
