// A page frame with the standard confirm dialog and a toast, in locales whose scripts need fonts
// of their own, drawn from the shipped translation files of the source tree.
#include "page_layout_fixture.h"

#include "kit/i18n_fixture.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "shell/layout/page_layout.h"
#include "support/snapshot.h"
#include "support/task_outcome.h"
#include "ui_kit/widgets/w_button.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// One row of the test's parameters. The strings are plain pointers to literals, so a row costs
// nothing to copy, and they are read back with fromUtf8 wherever a QString is needed.
struct LocaleCase {
    // Names the JSON file in both translation folders. It also goes into the snapshot names and,
    // without its hyphen, into the test names, so it has to be unique among the rows.
    const char* fileKey;
    WLocale locale;
    // The tag the theme reads to pick its font sets.
    const char* uiTag;
    // The installed family the body text is drawn in.
    const char* bodyFamily;
    // The kit's "common.cancel" in this locale: proof that its own file was read.
    const char* cancel;
};

const LocaleCase kLocaleCases[] = {
    { "ja", WLocale(QStringLiteral("ja"), QStringLiteral("JP")), "ja-JP", "Noto Sans CJK JP", "キャンセル" },
    { "zh-Hant", WLocale(QStringLiteral("zh"), QStringLiteral("Hant")), "zh-Hant", "Noto Sans CJK TC", "取消" },
    { "el", WLocale(QStringLiteral("el"), QStringLiteral("GR")), "el-GR", "Inter", "Ακύρωση" },
};

// Both routes climb two folders and let cleanPath fold the dots as text: a fixtures path of
// /work/tests/fixtures gives /work. An unset and an empty variable are treated alike.
QString localeSourceRoot()
{
    // The fixtures folder sits in the source tree; without it, this file's own place does.
    const QString fixtures = qEnvironmentVariable("OSTREL_FIXTURES");
    if (!fixtures.isEmpty())
        return QDir::cleanPath(fixtures + QStringLiteral("/../.."));
    // This file lies two folders below the root, in tests/shell. If the compiler was given a
    // relative path, absolutePath resolves it against the current directory, so the result then
    // depends on where the test is started.
    return QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../.."));
}

QByteArray localeReadSource(const QString& relative)
{
    QFile file(localeSourceRoot() + QLatin1Char('/') + relative);
    // A file that can't be opened gives the same empty result as an empty one; SetUp turns either
    // into a failure that names the key.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Looks the key up in the locale current at the time of the call, so it gives the tested language
// only once SetUp has finished setLocale.
QString tr(const QString& key, const QMap<QString, QString>& args = {})
{
    return WI18n::instance().translate(key, args);
}

// True when one of the font's own families draws every character: no box, no guess by the system.
bool localeFontCovers(const QFont& font, const QString& text, QString* missing)
{
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    // Whole code points are checked, not UTF-16 units, so a character stored as a surrogate pair
    // is looked up once and correctly.
    const QList<uint> codes = text.toUcs4();
    for (const uint code : codes) {
        // Spaces and control characters such as line breaks need no visible glyph, so a font
        // without them must not fail the check.
        if (QChar::isSpace(code) || QChar::category(code) == QChar::Other_Control)
            continue;
        bool found = false;
        for (const QString& family : families) {
            // The copy keeps the size, weight and style of the font and narrows only the family
            // list, so each family is asked separately.
            QFont probe(font);
            probe.setFamilies({ family });
            // Qt silently substitutes another font when a family isn't installed. Comparing the
            // resolved name first keeps the substitute's glyphs from counting as this family's.
            if (QFontInfo(probe).family() == family && QFontMetrics(probe).inFontUcs4(code)) {
                found = true;
                break;
            }
        }
        // The first uncovered character ends the search, and only then is the out parameter
        // written; on success it stays as the caller left it.
        if (!found) {
            *missing = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1) + QStringLiteral(" in \"")
                + text + QStringLiteral("\" (") + families.join(QStringLiteral(", ")) + QLatin1Char(')');
            return false;
        }
    }
    return true;
}

// Colours and text styles are read while the widgets are built, so a change of theme needs a new
// body. The last line goes through translateCount with 5, which exercises the counted form of a
// message beside the plain lookups.
QWidget* localePageBody()
{
    const WColorTheme& c = myColorTheme();
    const WTextTheme& t = myTextTheme();
    auto* card = pageCard(WColumn::start(
        {
            new WText(tr(QStringLiteral("data.quick_chat_list.list.action_items.title")), { .style = t.titleMedium }),
            new WText(tr(QStringLiteral("data.quick_chat_list.list.action_items.description")),
                { .style = t.mainbodyMedium }),
        },
        { .gap = 8 }));
    auto* body = WColumn::start(
        {
            new WText(tr(QStringLiteral("setup.notebook.notebook0.note1.title")), { .style = t.headingMedium }),
            new WText(tr(QStringLiteral("setup.notebook.notebook0.chat0.content")), { .style = t.mainbodyMedium }),
            card,
            new WText(WI18n::instance().translateCount(QStringLiteral("details.source.transcribing_1"), 5),
                { .style = t.mainbodySmall.copyWith({ .color = c.neutral2 }) }),
        },
        { .gap = 14 });
    auto* padded = new QWidget;
    auto* layout = new QVBoxLayout(padded);
    layout->setContentsMargins(24, 12, 24, 0);
    layout->addWidget(body);
    // The stretch takes the spare height, so the column stays at the top instead of being spread
    // over the page.
    layout->addStretch(1);
    return padded;
}

class LocalePageSnapshotTest : public PageLayoutTest, public ::testing::WithParamInterface<LocaleCase> {
protected:
    // The translation files are registered before the locale is set, and the theme is started
    // after that. A failed ASSERT leaves this method early; the test body is then skipped but
    // TearDown still runs, so TearDown can't count on a window.
    void SetUp() override
    {
        PageLayoutTest::SetUp();
        const LocaleCase& locale = GetParam();
        // The files under review and those under them (English; Simplified Chinese beneath the
        // Traditional ones), read from the source tree.
        QStringList keys { QString::fromUtf8(locale.fileKey), QStringLiteral("en") };
        // For "zh-Hant" the list becomes zh-Hant, en, zh; for "ja" it stays ja, en.
        if (keys.first().startsWith(QStringLiteral("zh-")))
            keys.append(QStringLiteral("zh"));
        for (const QString& key : keys) {
            const QByteArray kit = localeReadSource(QStringLiteral("src/kit/assets/translations/") + key + ".json");
            const QByteArray app = localeReadSource(QStringLiteral("assets/translations/") + key + ".json");
            ASSERT_FALSE(kit.isEmpty()) << "no kit file for " << key.toStdString();
            ASSERT_FALSE(app.isEmpty()) << "no app file for " << key.toStdString();
            m_files.kit(key, kit);
            m_files.app(key, app);
        }
        // Runs an event loop until the locale change has completed, so lookups from here on see
        // the new language.
        QCoro::waitFor(WI18n::instance().setLocale(locale.locale));

        AppTheme::resetForTest();
        // The tag is set between the reset and init, so that the theme starts with this locale's
        // language already in place.
        useLanguage(QString::fromUtf8(locale.uiTag));
        AppTheme::instance().init(false);
        // The manual clock and the disabled animations keep the pictures independent of timing.
        // Both settings outlive this object, which is why TearDown puts them back.
        WUiClock::instance().setManual(true);
        WNavigator::setAnimationsEnabled(false);
    }

    void TearDown() override
    {
        WLoadingUtils::dismiss();
        // Already null when the test ran to its end; after a failed ASSERT in the body this is
        // what destroys the window, before the base class tears down.
        m_root.reset();
        WNavigator::setAnimationsEnabled(true);
        WUiClock::instance().setManual(false);
        drain();
        PageLayoutTest::TearDown();
    }

    // Handling an event can post further ones, so several passes are made. The number is fixed:
    // this doesn't wait for timers or for work that finishes later.
    static void drain()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The window: the overlay host around the navigator around a page in its frame.
    void buildWindow()
    {
        // The theme must already be in its wanted mode here, since the colours are taken now.
        // m_root owns the finished tree, while m_page only points into it and must not be used
        // once m_root is reset.
        const WColorTheme& c = myColorTheme();
        m_page = new PageLayout({
            .title = tr(QStringLiteral("setup.notebook.notebook0.title")),
            .suffix = new WButton(c.neutral5, new WRow({ new WText(tr(QStringLiteral("common.share"))) }), true, [] {},
                QMarginsF(14, 6, 14, 6), 8),
            .body = localePageBody(),
        });
        m_root.reset(WLoadingUtils::init()(new WNavigator(m_page)));
        QPalette palette = m_root->palette();
        palette.setColor(QPalette::Window, c.background.toQColor());
        m_root->setPalette(palette);
        // Without this a plain widget doesn't paint the palette's window colour set just above.
        m_root->setAutoFillBackground(true);
        WScreenUtil::instance().attachWindow(m_root.get());
        WDefaultTextStyle::apply(m_root.get(), myTextTheme().mainbodyMedium);
        WLoadingUtils::updateStyleForTheme();
        show(m_root.get(), kSize);
    }

    // Pending layout and paint events are run first, so the picture shows the settled state. The
    // name joins key, scene and mode, as in shell_locale_zh-Hant_confirm_dark.
    QImage snap(const QString& scene, bool dark)
    {
        drain();
        return testsupport::writeSnapshot(m_root.get(),
            QStringLiteral("shell_locale_%1_%2_%3").arg(QString::fromUtf8(GetParam().fileKey), scene, dark ? "dark" : "light"),
            kSize);
    }

    // Every text on screen is in this locale's fonts, has all its glyphs, and fits its box.
    void expectTextsFitAndRender(const QString& scene)
    {
        // Counts the texts examined, so that a window with nothing visible fails at the end
        // instead of passing with no checks made.
        int checked = 0;
        // `needed` is the room the text asks for in the direction it may run out of.
        const auto expectShown = [&](const QString& text, const QFont& font, int needed, int room) {
            ++checked;
            QString missing;
            EXPECT_TRUE(localeFontCovers(font, text, &missing)) << scene.toStdString() << ": " << missing.toStdString();
            // One pixel of slack absorbs rounding: a need of 101 in a room of 100 passes, 102
            // fails.
            EXPECT_LE(needed, room + 1) << scene.toStdString() << ": clipped \"" << text.toStdString() << '"';
        };
        for (WText* text : m_root->findChildren<WText*>()) {
            if (!text->isVisible() || text->text().isEmpty())
                continue;
            expectShown(text->text(), text->effectiveFont(), text->heightForWidth(text->width()), text->height());
            // Checked apart from the height, because a box that is tall enough doesn't show that
            // no text was dropped.
            EXPECT_FALSE(text->linesAt(text->width()).truncated)
                << scene.toStdString() << ": cut \"" << text->text().toStdString() << '"';
        }
        for (QLabel* label : m_root->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            // A wrapping label runs out of height, a single-line one out of width, so need and
            // room are measured in the matching direction.
            const bool wraps = label->wordWrap();
            expectShown(label->text(), label->font(),
                wraps ? label->heightForWidth(label->width()) : label->fontMetrics().horizontalAdvance(label->text()),
                wraps ? label->height() : label->contentsRect().width());
            // QFontInfo reports the family really in use, not the one requested, so a silent
            // substitution shows up here.
            EXPECT_EQ(QFontInfo(label->font()).family(), QString::fromUtf8(GetParam().bodyFamily))
                << scene.toStdString() << ": \"" << label->text().toStdString() << '"';
        }
        // The alert's buttons draw in the toolkit's own font; the locale's fonts must still hold
        // every glyph of their labels.
        for (QAbstractButton* button : m_root->findChildren<QAbstractButton*>()) {
            // Glyphs are looked up in the window's font, but the width is measured with the
            // button's own, since that is what it draws with.
            if (button->isVisible() && !button->text().isEmpty())
                expectShown(button->text(), m_root->font(), button->fontMetrics().horizontalAdvance(button->text()),
                    button->width());
        }
        EXPECT_GT(checked, 0) << scene.toStdString();
    }

    // Serves both the shown window and the snapshot, so the two sizes can't drift apart.
    static constexpr QSize kSize { 900, 640 };
    kittest::TranslationFiles m_files;
    PageLayout* m_page = nullptr;
    std::unique_ptr<QWidget> m_root;
};

} // namespace

TEST_P(LocalePageSnapshotTest, ConfirmDialogAndToastOverThePage)
{
    const LocaleCase& locale = GetParam();
    // Fatal, because with the wrong language loaded the later checks would say nothing about this
    // locale.
    ASSERT_EQ(tr(QStringLiteral("common.cancel")), QString::fromUtf8(locale.cancel));
    // The theme took this locale's fonts: body text in the locale's sans family.
    EXPECT_EQ(QFontInfo(myTextTheme().mainbodyMedium.toFont()).family(), QString::fromUtf8(locale.bodyFamily));

    // Light has to come first: the switch to dark is not undone within the loop. Each pass builds
    // its windows anew to pick up the mode.
    for (const bool dark : { false, true }) {
        if (dark)
            useDark();
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");

        buildWindow();
        const QString title = tr(QStringLiteral("handlers.notebook.delete_notebook_mark"));
        // The task is watched, not waited for, since the dialog stays open while it is drawn and
        // checked.
        auto answered = testsupport::watch(WPageUtils::showCenterConfirmDialog(
            m_page, { .title = title, .confirmText = tr(QStringLiteral("common.delete")) }));
        drain();
        const QImage dialog = snap(QStringLiteral("confirm"), dark);
        ASSERT_FALSE(dialog.isNull());
        QStringList shown;
        for (QLabel* label : m_root->findChildren<QLabel*>())
            if (label->isVisible())
                shown.append(label->text());
        EXPECT_TRUE(shown.contains(title)) << shown.join(" | ").toStdString();
        // No description was passed in, so this text has to come from the dialog's own default.
        EXPECT_TRUE(shown.contains(tr(QStringLiteral("common.delete_confirm_description"))))
            << shown.join(" | ").toStdString();
        expectTextsFitAndRender(QStringLiteral("confirm ") + mode);
        // Closes the dialog without pressing either button; the watched task must finish from that
        // alone.
        WNavigator::of(m_page)->pop();
        drain();
        EXPECT_TRUE(answered->done);
        m_root.reset();
        drain();

        // A fresh window keeps any trace of the dialog out of the toast's picture.
        buildWindow();
        WLoadingUtils::showToast(tr(QStringLiteral("common.content_copied_to_clipboard")));
        const QImage toast = snap(QStringLiteral("toast"), dark);
        ASSERT_FALSE(toast.isNull());
        expectTextsFitAndRender(QStringLiteral("toast ") + mode);
        // The toast is dismissed while its window still exists, the same order as in TearDown.
        WLoadingUtils::dismiss();
        m_root.reset();
        drain();
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so "zh-Hant" becomes
// zhHant.
INSTANTIATE_TEST_SUITE_P(Locales, LocalePageSnapshotTest, ::testing::ValuesIn(kLocaleCases),
    [](const auto& info) { return QString::fromUtf8(info.param.fileKey).remove(QLatin1Char('-')).toStdString(); });
