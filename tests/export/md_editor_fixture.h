/*
 * Lets tests drive the Markdown editor page without a real editor behind it. The page gets its
 * editors from a factory whose fakes share one hub, so a test scripts replies and reads the sent
 * commands there. The fixture resets look, language and theme, mounts a navigator over a host
 * widget, pushes the page on it and watches that push to learn when the page closes. Replies,
 * holds and the refusal must be set in the hub before the action that needs them.
 */
#pragma once

#include "data/catalog/app_message_keys.h"
#include "data/catalog/data_resources.h"
#include "export/editor/markdown_editor_page.h"
#include "export/editor/w_md_editor_channel.h"
#include "export/editor/w_md_editor_native.h"
#include "kit/async/completer.h"
#include "kit/kit_message_keys.h"
#include "kit/kit_test_util.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "support/look_reset.h"
#include "support/manual_clock.h"
#include "support/task_outcome.h"
#include "support/themed_background.h"
#include "support/wait.h"
#include "ui_kit/controls/w_svg_picture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QList>

#include <memory>

namespace mdeditortest {

using testsupport::await;

// Every fake editor made for a test, and every command they were sent. A command answers its
// scripted reply (nothing unless set); one that is held waits until released.
struct FakeEditorHub {
    // `editor` is an index into `made`, which tells a page's first editor from the one made after
    // a theme change.
    struct Sent {
        int editor = 0;
        QString method;
        QVariantMap payload;
    };
    QList<Sent> sent;
    QList<WMdEditorParams> made;
    QHash<QString, QVariant> replies;
    QHash<QString, Completer<QVariant>> held;
    bool refuse = false; // make no editor

    QStringList methods() const
    {
        QStringList out;
        for (const Sent& one : sent)
            out.append(one.method);
        return out;
    }
    // Holding a method again replaces its completer, so release() would then reach only the sends
    // that came after.
    void hold(const QString& method) { held.insert(method, Completer<QVariant>()); }
    void release(const QString& method, QVariant reply = {})
    {
        // The entry leaves the hash before it completes, so the next send of the same method is
        // answered from `replies` and does not wait.
        Completer<QVariant> completer = held.take(method);
        completer.complete(std::move(reply));
    }
};

class FakeMdEditor : public WMdEditorChannel {
    Q_OBJECT
public:
    FakeMdEditor(std::shared_ptr<FakeEditorHub> hub, int index, QWidget* parent)
        : WMdEditorChannel(parent)
        , m_hub(std::move(hub))
        , m_index(index)
    {
        setObjectName(QStringLiteral("fakeEditor"));
    }

    QCoro::Task<QVariant> send(QString method, QVariantMap payload) override
    {
        // The coroutine keeps its own share of the hub, which stays alive even if this widget is
        // deleted while a reply is held.
        std::shared_ptr<FakeEditorHub> hub = m_hub;
        hub->sent.append({ m_index, method, payload });
        if (hub->held.contains(method)) {
            // A copy, because release() takes the entry out of the hash while this send is still
            // waiting on it.
            const Completer<QVariant> waiting = hub->held.value(method);
            QCoro::Task<QVariant> reply = waiting.future();
            co_return co_await std::move(reply);
        }
        co_return hub->replies.value(method);
    }

    // The user typed until the text read `text`.
    void type(const QString& text) { emit onMdChange(text); }

private:
    std::shared_ptr<FakeEditorHub> m_hub;
    int m_index = 0;
};

inline WMdEditorFactory fakeFactory(std::shared_ptr<FakeEditorHub> hub)
{
    return [hub](const WMdEditorParams& params, QWidget* parent) -> WMdEditorChannel* {
        if (hub->refuse)
            return nullptr;
        hub->made.append(params);
        // The parameters were appended first, so the first editor gets index 1 - 1 = 0, its place
        // in `made`.
        return new FakeMdEditor(hub, int(hub->made.size()) - 1, parent);
    };
}

class MdModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// English texts, the theme, the kit's manual clock and a navigator on a host page.
class MdEditorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetLookAndLanguage();
        AppTheme::instance().init(false);
        WNavigator::setAnimationsEnabled(false);
        initKitResources();
        initDataResources();
        initUiKitResources();
        await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        openNavigator();
        // The overlay is shared by the whole process; a toast left by an earlier test would be
        // read by toast().
        WLoadingUtils::dismiss();
    }

    void TearDown() override
    {
        WLoadingUtils::dismiss();
        // The navigator goes first and its pending events are run, so the widgets are gone before
        // the mode, texts and theme are reset.
        navigator.reset();
        kittest::drainEvents();
        mode.reset();
        WI18n::instance().resetForTesting();
        AppTheme::resetForTest();
        testsupport::resetLookAndLanguage();
    }

    void useDark()
    {
        mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MdModeStore>());
    }

    void openNavigator()
    {
        navigator.reset();
        host = new QWidget;
        testsupport::fillThemeBackground(*host);
        navigator = std::make_unique<WNavigator>(host);
        WKeys::instance().navigatorKey.mount(navigator.get());
        navigator->resize(900, 700);
        // Must be set before show(): the widgets are then laid out and count as visible, but no
        // window appears.
        navigator->setAttribute(Qt::WA_DontShowOnScreen, true);
        navigator->show();
        QApplication::processEvents();
    }

    // The page over the host, with fake editors.
    MarkdownEditorPage* openPage(const QString& text, MarkdownEditorPage::SaveCallback onSave = {})
    {
        auto* page = new MarkdownEditorPage(QStringLiteral("Weekly plan"), text, std::move(onSave), fakeFactory(hub));
        // Each push replaces `closed`, so it tells only about the latest page.
        closed = testsupport::watch(WNavigatorUtils::push(host, page));
        kittest::drainEvents();
        return page;
    }
    template <typename T> T* top() const
    {
        WRoute* route = navigator->currentRoute();
        return route ? qobject_cast<T*>(route->view()) : nullptr;
    }
    static std::optional<QString> toast()
    {
        const std::optional<WOverlayRequest> request = WLoadingOverlay::instance().currentRequest();
        if (!request || request->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return request->text;
    }
    static FakeMdEditor* fakeOf(MarkdownEditorPage* page)
    {
        // Ask again after a theme change, since the page then has a new editor.
        return page->editor() ? qobject_cast<FakeMdEditor*>(page->editor()->channel()) : nullptr;
    }

    testsupport::ManualClock clock;
    std::shared_ptr<FakeEditorHub> hub = std::make_shared<FakeEditorHub>();
    std::unique_ptr<WThemeModeSwitcher> mode;
    QWidget* host = nullptr;
    std::unique_ptr<WNavigator> navigator;
    std::shared_ptr<testsupport::TaskOutcome<std::optional<QVariant>>> closed;
};

} // namespace mdeditortest
