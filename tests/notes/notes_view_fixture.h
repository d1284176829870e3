/*
 * Extends the note fixture with a fixed look and a way to render a widget to a snapshot. SetUp
 * resets theme, language and font scale after the base setup and starts in light mode. A dark
 * picture takes two steps: useDark changes the theme, while the dark argument of snapshotInFrame
 * picks only the name suffix.
 */
#pragma once

#include "kit/theme/app_theme.h"
#include "kit/theme/w_font_provider.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/w_interface_start.h"
#include "notes_fixture.h"
#include "support/look_reset.h"
#include "support/snapshot.h"

#include <QPalette>
#include <QVBoxLayout>

#include <memory>

namespace notestest {

// Loads nothing and drops what is saved, so a mode chosen in one test cannot reach the next.
class NotesModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// NotesTest with the app theme in light mode; `useDark` switches to dark.
class NotesViewTest : public NotesTest {
protected:
    void SetUp() override
    {
        NotesTest::SetUp();
        resetTheme();
        AppTheme::instance().init(false);
    }
    void TearDown() override
    {
        // The switcher goes before the theme is reset, and the base teardown runs last.
        m_dark.reset();
        resetTheme();
        NotesTest::TearDown();
    }
    static void resetTheme()
    {
        testsupport::resetLookAndLanguage();
        // A fixed 96 dpi keeps text sizes independent of the screen the tests run on.
        WFontProvider::setFontDpi(96);
    }
    void useDark() { m_dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<NotesModeStore>()); }

    // A window-coloured frame around `content`, written as <name>_light / <name>_dark.
    QImage snapshotInFrame(QWidget* content, const QString& name, QSize size, bool dark)
    {
        QWidget page;
        QPalette palette = page.palette();
        // The colour is read at the time of the call, so useDark has to come before the snapshot.
        palette.setColor(QPalette::Window, AppTheme::instance().getColorTheme().background.toQColor());
        page.setPalette(palette);
        page.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(16, 16, 16, 16);
        // The layout makes the page the parent of content, and the page dies on return. Content
        // must therefore be created with new and not used afterwards.
        layout->addWidget(content);
        layout->addStretch();
        return testsupport::writeSnapshot(&page, name + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")), size);
    }

    std::unique_ptr<WThemeModeSwitcher> m_dark;
};

} // namespace notestest
