/*
 * Shared ground for the export view tests: a fixture that puts the global theme, language, keys
 * and fonts into a known state, and helpers that turn a rendered document into plain text. A test
 * sets up its theme or configuration through the fixture, builds a view and compares the dump with
 * the text it expects. The dump holds margins, custom block properties and character formats, so a
 * change in any of these shows as a changed line.
 */
#pragma once

#include "export/view/my_markdown.h"
#include "kit/config/w_config_provider.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_font_provider.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/w_interface_start.h"
#include "kit/w_keys.h"
#include "support/look_reset.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>

namespace exporttest {

// Remembers nothing: loading finds no saved mode and saving is ignored, so no theme choice passes
// from one test to the next.
class MemoryModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// The theme in force at the start scale, no navigator, no configuration holder.
class ViewTest : public ::testing::Test {
protected:
    // The state is global to the process, so it is cleared before the test as well as after it;
    // tests outside this fixture may have left something behind.
    void SetUp() override
    {
        reset();
        AppTheme::instance().init(false);
    }
    // The objects are released here, in the reverse of the order mountConfig creates them, and not
    // left to the destructor, so that reset() runs once they are gone.
    void TearDown() override
    {
        m_config.reset();
        m_navigator.reset();
        m_switcher.reset();
        reset();
    }

    static void reset()
    {
        WKeys::instance().resetForTests();
        testsupport::resetLookAndLanguage();
        // A fixed 96 DPI keeps font sizes the same on every machine and matches the factor
        // dumpDocument uses to get back to pixels.
        WFontProvider::setFontDpi(96);
    }

    void useDark()
    {
        m_switcher = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryModeStore>());
    }

    // A navigator with a configuration holder above it; `config` is what it holds.
    void mountConfig(const std::optional<nlohmann::ordered_json>& config)
    {
        m_navigator = std::make_unique<QWidget>();
        WKeys::instance().navigatorKey.mount(m_navigator.get());
        // Without a value there is a navigator but no configuration holder, which is a different
        // case from a holder with an empty configuration.
        if (!config)
            return;
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(m_prefs.isValid());
        // The order matters: storage is pointed at the temporary file, the configuration is
        // written, and the provider is created while that storage is in place. Only then is the
        // storage reset.
        WStorageUtils::resetForTests(m_prefs.filePath(QStringLiteral("prefs.json")));
        testsupport::await(WStorageUtils::init());
        testsupport::await(WStorageUtils::putMap(QStringLiteral("config"), *config));
        m_config = std::make_unique<WConfigProvider>();
        WKeys::instance().mount(m_config.get());
        WStorageUtils::resetForTests();
    }

    // Passing nullopt leaves the font size unset, which lets a test see the view's own default.
    static MyMarkdownOptions options(std::optional<double> size = 15)
    {
        MyMarkdownOptions options;
        options.style.fontSize = size;
        return options;
    }

private:
    std::unique_ptr<WThemeModeSwitcher> m_switcher;
    std::unique_ptr<QWidget> m_navigator;
    std::unique_ptr<WConfigProvider> m_config;
    QTemporaryDir m_prefs;
};

// A brush without a style still reports a colour, so it is written as "-" to keep "not set" apart
// from real black, "#ff000000".
inline QString colorName(const QBrush& brush)
{
    return brush.style() == Qt::NoBrush ? QStringLiteral("-") : brush.color().name(QColor::HexArgb);
}

// One line per run: its text and what the char format says; one header line per block.
inline QString dumpDocument(const QTextDocument* document)
{
    const QTextFrameFormat frame = document->rootFrame()->frameFormat();
    QString out = QStringLiteral("frame top=%1 bottom=%2\n").arg(frame.topMargin()).arg(frame.bottomMargin());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        out += QStringLiteral("block left=%1 top=%2 bottom=%3")
                   .arg(format.leftMargin())
                   .arg(format.topMargin())
                   .arg(format.bottomMargin());
        // hasProperty() separates a property that is absent from one set to zero or to an empty
        // string.
        if (format.hasProperty(QTextFormat::UserProperty + 1))
            out += QStringLiteral(" marker=") + format.stringProperty(QTextFormat::UserProperty + 1);
        if (format.hasProperty(QTextFormat::UserProperty + 2))
            out += QStringLiteral(" task=%1").arg(format.intProperty(QTextFormat::UserProperty + 2));
        // Rule, code group and quote bars: what the view paints besides the text.
        for (const int property : { 3, 4, 5 }) {
            if (format.hasProperty(QTextFormat::UserProperty + property))
                out += QStringLiteral(" p%1=%2").arg(property).arg(
                    format.property(QTextFormat::UserProperty + property).toString());
        }
        // An unset property gives an empty list, so no check is needed before the loop.
        for (const QVariant& bar : format.property(QTextFormat::UserProperty + 6).toList())
            out += QStringLiteral(" bar=%1,%2").arg(bar.toPointF().x()).arg(bar.toPointF().y());
        out += QLatin1Char('\n');
        // An empty block has no fragments and leaves just its header line.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            QString text = fragment.text();
            // Line breaks inside a run are written as a visible \n, which keeps each run on one
            // line of the dump.
            text.replace(QChar::LineSeparator, QStringLiteral("\\n"));
            out += QStringLiteral("  [%1] w=%2 px=%3 i=%4 u=%5 s=%6 fg=%7 bg=%8%9\n")
                       .arg(text)
                       .arg(f.fontWeight())
                       .arg(f.font().pointSizeF() * 96 / 72, 0, 'f', 2)
                       .arg(f.fontItalic())
                       .arg(f.fontUnderline())
                       .arg(f.fontStrikeOut())
                       .arg(colorName(f.foreground()))
                       .arg(colorName(f.background()))
                       .arg(f.isAnchor() ? QStringLiteral(" href=") + f.anchorHref() : QString());
        }
    }
    return out;
}

// Every block of a view, in order.
inline QString dumpView(const MyMarkdown& view)
{
    QString out;
    for (int i = 0; i < view.blockCount(); ++i) {
        // The class name records which kind of view was chosen for the block, which the document's
        // text alone would not show.
        out += QStringLiteral("== %1 %2\n")
                   .arg(i)
                   .arg(QString::fromLatin1(view.blockView(i)->metaObject()->className()));
        out += dumpDocument(view.blockDocument(i));
    }
    return out;
}

// The fixture root comes from the environment; when it is unset the path starts at "/export/".
inline QString fixturePath(const QString& name)
{
    const QString base = qEnvironmentVariable("OSTREL_FIXTURES");
    return base + QStringLiteral("/export/") + name;
}

// Gives an empty string when the file can't be opened, the same as for an empty file.
inline QString readFixture(const QString& name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace exporttest
