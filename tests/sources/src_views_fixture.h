/*
 * Builds the surroundings in which source views are tested and supplies ready-made sources to show
 * in them. SetUp puts fakes and emptied caches on top of the wizard fixture, and TearDown takes
 * the views away before the fakes. The builders start from base() and only return a model in
 * memory; store() then puts one on the server and in the local store under the same id. A test
 * usually builds a source, places a view with place() and reads the result through allText() or
 * answerAlert().
 */
#pragma once

#include "support/fake_audio_player.h"
#include "source_views_fixture.h"
#include "wizard_fixture.h"

#include "data/extensions/source_model_extension.h"
#include "export/export_install.h"
#include "export/view/my_markdown.h"
#include "kit/ui/w_alert_views.h"
#include "kit/w_path_utils.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "sources/actions/source_context_menu.h"
#include "sources/card/source_card.h"
#include "sources/model/note_source_model_extension.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>

namespace sourcestest {

// The source views' world: the wizard fixture's server, store and window, the Markdown view, fake
// players, a fake link opener, and sources of every type for notebook 3.
class SrcViewsFixture : public WizardFixture {
protected:
    void SetUp() override
    {
        WizardFixture::SetUp();
        exporting::install();
        players = std::make_unique<FakeAudioPlayers>();
        launcher = std::make_shared<WFakeUrlLauncher>();
        WPlatformServices::setUrlLauncher(launcher);
        // These caches are reached through static calls, so they outlive a single test; without
        // the resets a view could show what an earlier test left behind.
        SourceContextMenu::resetCacheForTests();
        SourceCardMoreCell::clearBlurCache();
        // The id equals the nid that base() gives its sources, which is what ties them to this
        // notebook. The model is only filled in here, not stored.
        notebook.id = 3;
        notebook.title = QStringLiteral("Design review");
        notebook.snippet = QStringLiteral("Weekly planning with the design team.");
        notebook.tag_list = QStringList { QStringLiteral("#design"), QStringLiteral("#planning") };
    }
    void TearDown() override
    {
        // The widgets go first and pending events run while the launcher and players still exist,
        // so late work from a closing view still meets the fakes. The wizard fixture, set up
        // first, is taken down last.
        root.reset();
        QApplication::processEvents();
        WPlatformServices::setUrlLauncher(nullptr);
        players.reset();
        WizardFixture::TearDown();
    }

    static SourceModel base(qint64 id, const char* type, const char* title = nullptr)
    {
        SourceModel source;
        source.id = id;
        source.nid = 3;
        source.uid = 21;
        source.type = QString::fromLatin1(type);
        // Without a title the field keeps its default, so a test can have an untitled source.
        if (title)
            source.title = QString::fromUtf8(title);
        // An empty but present payload lets the builders below write through payload-> directly.
        // The fixed creation time after it, 2023-11-14 22:13:20 UTC, keeps displayed dates from
        // depending on the day of the run.
        source.payload = SourceModel::Payload {};
        source.created_time = WDateTime::fromMillisecondsSinceEpoch(1700000000000);
        return source;
    }
    static SourceModel text(qint64 id = 701)
    {
        SourceModel source = base(id, "text", "Meeting notes");
        source.content = QStringLiteral("# Plan\n\nShip the **beta** on Friday and collect feedback from the team.");
        // Drops the payload that base() made, so code given this source must check the payload
        // before reading it.
        source.payload.reset();
        return source;
    }
    static SourceModel web(qint64 id = 702)
    {
        SourceModel source = base(id, "web", "Release blog");
        source.payload->remote_url = QStringLiteral("https://blog.example/release");
        // Mixes Markdown with raw HTML, including an image at a remote address, so a view has to
        // deal with both kinds of markup.
        source.content = QStringLiteral("## Release\n\nThe <b>new</b> editor is out. <img src=\"https://x.example/a.png\">");
        return source;
    }
    // Pages and size are optional so that a test can pass std::nullopt for a document whose page
    // count or size is not known.
    static SourceModel pdf(qint64 id = 703, std::optional<qint64> pages = 12, std::optional<qint64> bytes = 2048)
    {
        SourceModel source = base(id, "pdf", "Quarterly report.pdf");
        source.payload->remote_url = QStringLiteral("source/pdf/report.pdf");
        source.payload->pdf_page = pages;
        source.payload->file_size = bytes;
        // A marker that is easy to find: searching allText() for it tells whether a view displays
        // the document's own text.
        source.content = QStringLiteral("SECRET DOCUMENT TEXT");
        return source;
    }
    // Neighbouring rows have different speakers, so even a merge with SourceTraits::fixTranscripts
    // would leave three segments.
    static QList<AudioTranscript> segments()
    {
        QList<AudioTranscript> list;
        const QList<std::tuple<qint64, const char*, const char*>> rows { { 0, "Ana", "Good morning, everyone." },
            { 45, "Bo", "Let us look at the release plan." }, { 90, "Ana", "The beta goes out on Friday." } };
        for (const auto& [start, speaker, line] : rows) {
            AudioTranscript made = segment(start, QString::fromUtf8(speaker), QString::fromUtf8(line));
            // The start is in whole seconds and start_ms repeats it in milliseconds, so the row at
            // 45 gets 45000.
            made.start_ms = start * 1000;
            list << made;
        }
        return list;
    }
    static SourceModel audio(qint64 id = 704)
    {
        SourceModel source = base(id, "audio2", "Standup recording");
        source.payload->show_speaker_label = true;
        // Two minutes, so the last segment, which starts at 90 s, lies inside the recording.
        source.payload->duration = 120;
        SourceTraits::setLazyAudioTranscripts(source, segments());
        return source;
    }
    static SourceModel video(qint64 id = 705, const QString& url = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"))
    {
        SourceModel source = base(id, "youtube", "Launch talk");
        source.payload->url = url;
        SourceTraits::setLazyAudioTranscripts(source, segments());
        return source;
    }
    // An image source of `count` pictures kept on this device, each its own colour.
    SourceModel image(qint64 id = 706, int count = 3)
    {
        SourceModel source = base(id, "image", "Whiteboard");
        const QString folder
            = QDir(WPathUtils::instance().applicationDirectoryWithUserNamespace()).filePath(QStringLiteral("source_images"));
        // QImage::save does not create folders, so the folder must exist before the first picture
        // is written.
        QDir().mkpath(folder);
        QList<SourceImage> images;
        static const QList<QColor> colours { QColor(0x4F, 0x7C, 0xAC), QColor(0xE0, 0x8E, 0x45), QColor(0x5B, 0xA5, 0x6B),
            QColor(0xB5, 0x5D, 0x9E), QColor(0xC9, 0x4C, 0x4C), QColor(0x3D, 0x9C, 0xA8) };
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("img_%1_%2.png").arg(id).arg(i);
            // Heights cycle through 200, 240 and 280, so picture 4 is 240 high (4 % 3 = 1). The
            // colours start again after six, so a seventh picture looks like the first in colour.
            QImage picture(320, 200 + 40 * (i % 3), QImage::Format_RGB32);
            picture.fill(colours.at(i % colours.size()));
            picture.save(QDir(folder).filePath(name), "PNG");
            SourceImage item;
            item.url = QStringLiteral("source/image/%1").arg(name);
            // The local name is relative to the source_images folder, while the url is the path on
            // the server. Both end in the same file name, which holds the source id so that two
            // image sources do not overwrite each other.
            item.local = name;
            images << item;
        }
        // With a count of 0 the setter receives an empty list and records it as the content "[]".
        SourceTraits::setLazySourceImages(source, images);
        return source;
    }

    // The source stored on the stand-in server and in the store.
    void store(const SourceModel& source)
    {
        server.addRecord(QStringLiteral("zub_source"), NoteSourceModelExtension::toRequest(source));
        await(provider->addToLocal(source));
    }

    // Answers the confirmation dialog on top.
    bool answerAlert(bool confirm)
    {
        // The dialog may appear only after some asynchronous work, so this waits for it and
        // reports false if it never comes.
        if (!testsupport::waitUntil([&] { return top<WMacAlertView>() != nullptr; }))
            return false;
        // Button 0 cancels and button 1 confirms. Confirming therefore needs a dialog with two
        // buttons; at(1) is out of range on one that has a single button.
        top<WMacAlertView>()->buttons().at(confirm ? 1 : 0)->click();
        // Several rounds, because handling one event can post another.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return true;
    }

    // Every text a view shows: labels, kit texts and Markdown sources.
    static QString allText(QWidget* view)
    {
        // The search covers all descendants, hidden ones included, and groups texts by widget
        // type, so the result says nothing about visibility or order on screen. The text of the
        // view itself is not included.
        QStringList texts;
        for (QLabel* label : view->findChildren<QLabel*>())
            texts << label->text();
        for (WText* text : view->findChildren<WText*>())
            texts << text->text();
        for (MyMarkdown* markdown : view->findChildren<MyMarkdown*>())
            texts << markdown->text();
        return texts.join(QLatin1Char('\n'));
    }

    // Shows a view in the window's page, filling it.
    template <typename T> T* place(T* view)
    {
        // The page becomes the owner of the view. Changing the parent hides a widget, so show()
        // has to come afterwards.
        view->setParent(page);
        view->setGeometry(page->rect());
        view->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return view;
    }

    std::unique_ptr<FakeAudioPlayers> players;
    std::shared_ptr<WFakeUrlLauncher> launcher;
    NotebookModel notebook;
};

} // namespace sourcestest
