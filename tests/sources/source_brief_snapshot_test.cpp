// Pictures of the source pane for review: each source type expanded and collapsed (a long
// recording too), the multiple-source card and the suggestion row, light and dark.
#include "source_brief_fixture.h"

#include "kit/theme/w_theme_mode_switcher.h"

using namespace sourcestest;

namespace {

// Each picture gets its own pane: snap lays it out, waits for late drawing, trims the holder to
// the pane, writes the image and deletes the holder, so the next pane starts on a clear page. The
// fixture's notebook is shared by all of them, and params reads it when called, so a change to it
// must come before params and be undone after.
class SourceBriefSnapshotTest : public SourceBriefFixture {
protected:
    void snap(const QString& name, SourceDetailsBriefParams made)
    {
        SourceDetailsBrief* view = pane(std::move(made), 24, 720);
        // The blur arrives some time after the layout, so a picture taken at once could show the
        // cell without it.
        for (auto* more : view->findChildren<SourceCardMoreCell*>())
            ASSERT_TRUE(testsupport::waitUntil([&] { return more->hasBlur(); }));
        view->remeasure();
        settle();
        // The 48 is the 24 pixels above the pane and as many below: a pane 300 high gives a
        // picture 348 high, unless the page is shorter.
        holder->resize(720, std::min(page->height(), view->height() + 48));
        settle();
        testsupport::writeSnapshot(holder, QStringLiteral("source_brief_") + name);
        delete holder;
    }
};

} // namespace

TEST_F(SourceBriefSnapshotTest, Snapshots)
{
    for (bool dark : { false, true }) {
        // Made before the window and held until the iteration ends, so the window and its panes
        // are built and drawn in one theme.
        std::unique_ptr<WThemeModeSwitcher> switcher = dark ? sourceviewstest::SourceViewsUi::darkMode() : nullptr;
        openWindow(QSize(720, 820));
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        SourceModel covered = pdf();
        SourceModel playable = audio();
        playable.payload->public_url = QStringLiteral("source/audio/standup.m4a");
        // A long recording: its transcript runs past the window.
        SourceModel longRecording = audio(713);
        QList<AudioTranscript> many;
        for (int i = 0; i < 400; ++i) {
            AudioTranscript segment;
            segment.start = i * 4;
            segment.content = QStringLiteral("Segment %1 of the long recording, about the plan and the budget.").arg(i);
            many << segment;
        }
        SourceTraits::setLazyAudioTranscripts(longRecording, many);
        const QList<std::pair<QString, SourceModel>> singles { { "text", text() }, { "web", web() }, { "pdf", covered },
            { "video", video() }, { "image", image(810, 5) }, { "audio", playable }, { "audio_long", longRecording } };
        for (const auto& [name, source] : singles) {
            snap(name + QStringLiteral("_expanded") + suffix, params(source));
            snap(name + QStringLiteral("_collapsed") + suffix, params(source, std::nullopt, false));
        }
        const QList<SourceModel> all { pdf(), audio(), image(811, 3), web(), video(), text() };
        snap(QStringLiteral("multiple") + suffix, params(all.first(), all));

        // Kept to put back below; otherwise the next theme's expanded panes, which have one source
        // and no notes, would show suggestions too.
        const NotebookModel plain = notebook;
        NotebookModelExtension::setSuggestions(notebook,
            { "Summarise the meeting in five bullet points", "What are the open risks before Friday's beta?",
                "Draft a follow-up email to the design team" });
        snap(QStringLiteral("suggestions") + suffix, params(image(812, 2)));
        notebook = plain;
    }
}
