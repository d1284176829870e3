/*
 * Gives the PDF export tests their common ground: a fixture that points the app's process-wide
 * services at a temporary folder, and a reader that turns exported bytes back into values a test
 * can compare. SetUp saves the app's folder paths before replacing them and TearDown hands them
 * back, so a derived fixture that overrides either has to call the base one too. The reader writes
 * the bytes to a file, runs poppler's command-line tools over it and parses what they print. A
 * tool that fails records a test failure and gives empty output, so parsing goes on and ends in
 * empty or zero values.
 */
#pragma once

#include "data/catalog/data_resources.h"
#include "export/pdf/md_to_pdf_utils.h"
#include "export/pdf/pdf_document.h"
#include "export/pdf/pdf_fonts.h"
#include "export/pdf/pdf_renderer.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "kit/w_path_utils.h"
#include "support/wait.h"
#include "support/web_host_in_force.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace pdftest {

// The web host the exports name: the footer shows "www.ostrel.test" and links to its website page.
inline const QString kWebHost = QStringLiteral("https://www.ostrel.test");
// Built from kWebHost, so it has to stay below it: these variables are initialized in the order
// they are defined.
inline const QString kWebsite = kWebHost + QStringLiteral("/app?utm_source=app&utm_medium=qelt&utm_campaign=web");
// Repeats the host of kWebHost without its scheme, so the two have to be changed together.
inline const QString kFooterText = QStringLiteral("Created with Ostrel - www.ostrel.test");

inline QString pdfFixturePath(const QString& name)
{
    // With OSTREL_FIXTURES unset the path starts at "/export/pdf/", and opening it fails later,
    // not here.
    return qEnvironmentVariable("OSTREL_FIXTURES") + QStringLiteral("/export/pdf/") + name;
}

inline QString readPdfFixture(const QString& name)
{
    QFile file(pdfFixturePath(name));
    // A file that can't be opened gives a null string and no test failure of its own; the caller
    // sees it only in what it compares.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs one of poppler's tools (setup.sh installs them) and returns what it printed; a tool that
// is missing or fails is a test failure, never a skip.
inline QByteArray runPdfTool(const QString& tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        ADD_FAILURE() << tool.toStdString() << " is missing: scripts/setup.sh installs poppler-utils";
        return {};
    }
    QProcess process;
    process.start(program, arguments);
    // The wait is in milliseconds, so a tool has two minutes. It also returns false when the
    // program could not be started, and the exit code is read only after a successful wait. After
    // a timeout the QProcess destructor kills the tool as the function returns.
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// The box is in PDF points with y growing downwards from the top of the page, as pdftotext reports
// it. Pages count from 1; 0 is only the value of a word that was never filled in.
struct PdfWord {
    QString text;
    QRectF box;
    int page = 0;
};

// The name is kept as pdffonts prints it, including the subset prefix of an embedded font, as in
// "ABCDEF+Inter".
struct PdfFontRow {
    QString name;
    QString type;
    bool embedded = false;
};

// A PDF as poppler reads it back: page count and size, each page's text, every word with its box,
// the fonts, the link targets and the pictures.
struct PdfReadBack {
    QString path;
    int pages = 0;
    QSizeF pageSize;
    QStringList pageTexts;
    QList<PdfWord> words;
    QList<PdfFontRow> fonts;
    QList<QPair<int, QString>> links; // page, target
    int images = 0;

    // The name has to be unique within the folder, or a second read overwrites the first PDF. The
    // file is left there because page() draws from it later.
    static PdfReadBack read(const QByteArray& pdf, const QString& folder, const QString& name)
    {
        PdfReadBack back;
        back.path = QDir(folder).filePath(name + QStringLiteral(".pdf"));
        QFile file(back.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
            ADD_FAILURE() << "cannot write " << back.path.toStdString();
            return back;
        }
        // Closing flushes the buffered bytes to disk before other processes open the file.
        file.close();
        const QString info = QString::fromUtf8(runPdfTool(QStringLiteral("pdfinfo"), { back.path }));
        // Without a match captured(1) is empty and toInt() gives 0, so a failed pdfinfo shows up
        // as a PDF of 0 pages.
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        back.pages = pages.captured(1).toInt();
        // A line "Page size: 612 x 792 pts (letter)" gives QSizeF(612, 792); without a match both
        // sides are 0.
        const QRegularExpressionMatch size
            = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
        back.pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
        back.pageTexts = QString::fromUtf8(runPdfTool(QStringLiteral("pdftotext"), { back.path, QStringLiteral("-") }))
                             .split(QLatin1Char('\f'));
        // pdftotext ends each page with a form feed, so two pages print as "A\fB\f" and split into
        // three parts. Only the empty part after the last feed is dropped, which means a blank
        // last page keeps an entry of its own.
        if (!back.pageTexts.isEmpty() && back.pageTexts.last().trimmed().isEmpty())
            back.pageTexts.removeLast();
        back.readWords();
        back.readFonts();
        const QStringList links
            = QString::fromUtf8(runPdfTool(QStringLiteral("pdfinfo"), { QStringLiteral("-url"), back.path }))
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Row 0 is the header. A row "1 Annotation target" gives page 1 and the target; joining
        // from the third part on keeps a target that contains spaces together.
        for (qsizetype i = 1; i < links.size(); ++i) {
            const QStringList parts = links.at(i).simplified().split(QLatin1Char(' '));
            if (parts.size() >= 3)
                back.links.append({ parts.at(0).toInt(), parts.mid(2).join(QLatin1Char(' ')) });
        }
        const QStringList images
            = QString::fromUtf8(runPdfTool(QStringLiteral("pdfimages"), { QStringLiteral("-list"), back.path }))
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The list opens with two header lines, so 5 lines mean 3 pictures. Empty output would
        // give -2, hence the floor at 0. A soft mask has a row of its own and counts as well.
        back.images = int(std::max<qsizetype>(0, images.size() - 2));
        return back;
    }

    // The page (from 1) drawn at `dpi`.
    QImage page(int number, int dpi = 72) const
    {
        // With -singlefile the tool adds no page number, so the result is exactly the prefix plus
        // ".png". Each call overwrites that file, but images returned earlier keep their pixels in
        // memory. At 72 dpi one pixel is one point, which lets word boxes be used as pixel
        // positions.
        const QString prefix = path + QStringLiteral(".page");
        runPdfTool(QStringLiteral("pdftoppm"),
            { QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                QString::number(number), QStringLiteral("-l"), QString::number(number), QStringLiteral("-singlefile"),
                path, prefix });
        return QImage(prefix + QStringLiteral(".png"));
    }

    QString text() const { return pageTexts.join(QLatin1Char('\n')); }
    // The words on a page, in reading order.
    QStringList wordsOn(int number) const
    {
        QStringList out;
        for (const PdfWord& word : words) {
            if (word.page == number)
                out.append(word.text);
        }
        return out;
    }
    // Compares whole words, case included. Punctuation that pdftotext leaves attached belongs to
    // the word, so "notes" does not find "notes,".
    std::optional<PdfWord> firstWord(const QString& text) const
    {
        for (const PdfWord& word : words) {
            if (word.text == text)
                return word;
        }
        return std::nullopt;
    }

private:
    void readWords()
    {
        const QString html = QString::fromUtf8(
            runPdfTool(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), path, QStringLiteral("-") }));
        // The first alternative only marks where a page begins; the second carries the four box
        // edges and the text. Matching both in one pass is what ties each word to its page.
        static const QRegularExpression tag(QStringLiteral(
            R"re(<page width|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
        int page = 0;
        for (auto it = tag.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.captured(0).startsWith(QLatin1String("<page"))) {
                // Raised before the page's words are met, so the first page is 1.
                ++page;
                continue;
            }
            QString text = match.captured(5);
            text.replace(QLatin1String("&lt;"), QLatin1String("<"));
            text.replace(QLatin1String("&gt;"), QLatin1String(">"));
            text.replace(QLatin1String("&quot;"), QLatin1String("\""));
            // The ampersand comes last: "&amp;lt;" has to become "&lt;", whereas decoding it first
            // would turn it into "<".
            text.replace(QLatin1String("&amp;"), QLatin1String("&"));
            const double x0 = match.captured(1).toDouble();
            const double y0 = match.captured(2).toDouble();
            words.append({ text,
                QRectF(QPointF(x0, y0), QPointF(match.captured(3).toDouble(), match.captured(4).toDouble())), page });
        }
    }

    void readFonts()
    {
        const QStringList lines = QString::fromUtf8(runPdfTool(QStringLiteral("pdffonts"), { path }))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The row of dashes is the second line, so with fewer lines there is no table to read.
        if (lines.size() < 2)
            return;
        // The dashes under the header mark the columns.
        QList<QPair<int, int>> columns;
        const QString& rule = lines.at(1);
        // Collects start and width of each run of dashes: "---- --" gives (0, 4) and (5, 2). Cells
        // are cut by these positions because a type such as "CID TrueType" contains a space and
        // splitting on spaces would shift the columns.
        for (int i = 0; i < rule.size();) {
            if (rule.at(i) != QLatin1Char('-')) {
                ++i;
                continue;
            }
            int end = i;
            while (end < rule.size() && rule.at(end) == QLatin1Char('-'))
                ++end;
            columns.append({ i, end - i });
            i = end;
        }
        // Columns 0, 1 and 3 are name, type and embedding; column 2, the encoding, is skipped.
        // With fewer than four columns the loop never starts, so columns[3] exists whenever it is
        // read.
        for (qsizetype i = 2; i < lines.size() && columns.size() >= 4; ++i) {
            const QString& line = lines.at(i);
            fonts.append({ line.mid(columns[0].first, columns[0].second).trimmed(),
                line.mid(columns[1].first, columns[1].second).trimmed(),
                line.mid(columns[3].first, columns[3].second).trimmed() == QLatin1String("yes") });
        }
    }
};

// Exports into a private temporary folder under an English interface, with the web host above,
// a font cache of its own and the renderer's settings of this build.
class PdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        initKitResources();
        initDataResources();
        testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        // Both paths have to be read before setDirectoriesForTesting replaces them, as TearDown
        // restores these values.
        m_savedApplicationDir = WPathUtils::instance().applicationDirectoryPath();
        m_savedTemporaryDir = WPathUtils::instance().temporaryDirectoryPath();
        // Tests write straight into these folders, so they have to exist before a test body runs.
        QDir().mkpath(appFolder());
        QDir().mkpath(tmpFolder());
        WPathUtils::instance().setDirectoriesForTesting(appFolder(), tmpFolder());
        PdfFonts::Settings fonts = PdfFonts::defaultSettings();
        fonts.storeBase.clear();
        // The cache lies inside m_dir, so a face downloaded by one test is gone before the next
        // one starts. A test that wants a store sets storeBase itself.
        fonts.cacheFolder = m_dir.filePath(QStringLiteral("fonts"));
        PdfFonts::instance().setSettings(fonts);
        PdfRenderer::instance().setSettings(PdfRenderer::defaultSettings());
        m_webHost = std::make_unique<testsupport::WebHostInForce>(kWebHost);
    }

    void TearDown() override
    {
        // Held by pointer so that it can be ended here, ahead of the other services, instead of
        // with the fixture object. m_dir is removed only when that object is destroyed, so the
        // app's paths are handed back while the folder still exists.
        m_webHost.reset();
        PdfRenderer::instance().setSettings(PdfRenderer::defaultSettings());
        PdfFonts::instance().setSettings(PdfFonts::defaultSettings());
        WPathUtils::instance().setDirectoriesForTesting(m_savedApplicationDir, m_savedTemporaryDir);
        WI18n::instance().resetForTesting();
    }

    QString appFolder() const { return m_dir.filePath(QStringLiteral("app")); }
    QString tmpFolder() const { return m_dir.filePath(QStringLiteral("tmp")); }
    QString folder() const { return m_dir.path(); }
    // The folders the exports left under the temporary directory's "pdfs".
    QStringList leftFolders() const { return QDir(PdfWorkFolder::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    QTemporaryDir m_dir;
    QString m_savedApplicationDir;
    QString m_savedTemporaryDir;
    std::unique_ptr<testsupport::WebHostInForce> m_webHost;
};

} // namespace pdftest
