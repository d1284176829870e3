/*
 * Shows a podcast note and keeps it in step with the note store. The constructor builds the fixed
 * frame once; refresh() then runs at the end of it and on every store change, takes the freshest
 * note and rebuilds only the parts whose inputs differ from the remembered ones: title, menu,
 * player and transcript. The transcript view repeats that idea for its lines and swaps in a whole
 * new document when they differ. The export buttons fetch the note again when tapped, so they
 * don't depend on the last refresh.
 */
#include "outputs/podcast/podcast_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/note_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/w_i18n.h"
#include "notes/actions/note_mixin.h"
#include "notes/model/note_share_links.h"
#include "notes/store/note_provider.h"
#include "outputs/podcast/podcast_data.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/media/player.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace NME = NoteModelExtension;

namespace {

int podcastPagePx(double value)
{
    // Rounds to the nearest pixel, where a plain cast would cut off: 47.6 gives 48, not 47.
    return int(std::lround(value));
}

// The signed audio address, empty while there is none (or it cannot be signed).
QString podcastPageAudioUrl(NoteModel& note)
{
    try {
        return NoteSharing::podcastAudioUrl(note);
    } catch (const WException&) {
        // Only a WException becomes an empty address, which refresh() treats as having no player;
        // other exceptions pass through.
        return {};
    }
}

// One export button: a small framed picture and a label in a rounded box.
class PodcastExportButton : public QWidget {
public:
    PodcastExportButton(const QString& picture, const QString& label, std::function<void()> onTap)
        : m_picture(wAssetPath(picture))
    {
        const WScreenUtil& screen = WScreenUtil::instance();
        auto* row = new QHBoxLayout(this);
        const int pad = podcastPagePx(screen.w(12));
        // The picture is painted, not laid out, so the left margin reserves its place: at scale 1
        // it is 12 + 48 + 12 = 72, and the label starts there. These numbers must match the frame
        // in paintEvent.
        row->setContentsMargins(pad + podcastPagePx(screen.w(48)) + pad, pad, pad, pad);
        row->addWidget(new WText(label,
                           { .style = myTextTheme().mainbodyMediumMedium().copyWith({ .color = myColorTheme().text }),
                               .maxLines = 1 }),
            1, Qt::AlignVCenter);
        setMinimumHeight(podcastPagePx(screen.h(64)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        WTapTracker::attachButton(this, std::move(onTap), QStringLiteral("PodcastPage.export"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const WScreenUtil& screen = WScreenUtil::instance();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), screen.r(12), screen.r(12));
        painter.fillPath(box, theming(myColorTheme().neutral9, myColorTheme().neutral7).toQColor());
        const double side = screen.w(48);
        // Centres the frame vertically: at scale 1 and a height of 64 its top lies at (64 - 48) /
        // 2 = 8.
        const QRectF frame(screen.w(12), (height() - side) / 2, side, side);
        QPainterPath framePath;
        framePath.addRoundedRect(frame, screen.r(8), screen.r(8));
        // The clip rounds the picture's corners and is undone before the outline is drawn;
        // otherwise it would cut off the outer half of the line, which is centred on the path.
        painter.save();
        painter.setClipPath(framePath);
        painter.drawPixmap(frame, m_picture, QRectF(m_picture.rect()));
        painter.restore();
        painter.setPen(QPen(myColorTheme().text.withOpacity(0.1).toQColor(), 1));
        painter.drawPath(framePath);
    }

private:
    QPixmap m_picture;
};

} // namespace

// The faded edges over the transcript: the page's colour ramps in where more text lies beyond.
class PodcastTranscriptView::Fade : public QWidget {
public:
    explicit Fade(PodcastTranscriptView* view)
        : QWidget(view)
        , m_view(view)
    {
        // The fade lies over the text, so without this it would take the clicks and drags meant
        // for selecting.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A quarter of the height at most, so the two ramps together cover no more than half the
        // view: 400 high gives 48, 120 high gives 30.
        const double ramp = std::min(48.0, height() / 4.0);
        const QColor solid = myColorTheme().pageBackground.toQColor();
        // Both ends share one colour and differ only in alpha, so the ramp changes opacity and not
        // hue.
        QColor clear = solid;
        clear.setAlpha(0);
        if (m_view->fadesTop()) {
            QLinearGradient top(0, 0, 0, ramp);
            top.setColorAt(0, solid);
            top.setColorAt(1, clear);
            painter.fillRect(QRectF(0, 0, width(), ramp), top);
        }
        if (m_view->fadesBottom()) {
            QLinearGradient bottom(0, height() - ramp, 0, height());
            bottom.setColorAt(0, clear);
            bottom.setColorAt(1, solid);
            painter.fillRect(QRectF(0, height() - ramp, width(), ramp), bottom);
        }
    }

private:
    PodcastTranscriptView* m_view;
};

PodcastTranscriptView::PodcastTranscriptView(QWidget* parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("transcript"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    m_fade = new Fade(this);
    // Both signals are needed: scrolling moves the value, while a resize or further layout can
    // change the range and leave the value alone.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_fade, qOverload<>(&QWidget::update));
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, m_fade, qOverload<>(&QWidget::update));
}

// Writes two blocks per line, so three lines make six. It works on the given document alone, which
// lets setLines() fill one that isn't shown yet.
void PodcastTranscriptView::fill(QTextDocument* document, const QList<PodcastItem>& lines)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const PodcastData& voices = PodcastData::instance();
    QTextCharFormat name;
    name.setFont(myTextTheme().mainbodySmallSemiBold.toFont());
    name.setForeground(myColorTheme().text.withOpacity(0.6).toQColor());
    QTextCharFormat text;
    text.setFont(myTextTheme().mainbodyMedium.toFont());
    text.setForeground(myColorTheme().text.toQColor());
    QTextBlockFormat nameBlock;
    nameBlock.setBottomMargin(screen.h(kNameGap));
    QTextBlockFormat textBlock;
    textBlock.setBottomMargin(screen.h(kLineGap));
    QTextBlockFormat lastBlock;
    lastBlock.setBottomMargin(screen.h(kBottomSpace));

    document->clear();
    QTextCursor cursor(document);
    // Groups all insertions into one edit, so the document reports a single change at the end
    // instead of one per insertion.
    cursor.beginEditBlock();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const PodcastItem& line = lines.at(i);
        // A cleared document still holds one empty block. The first name takes it over; inserting
        // a block here would leave a blank one on top.
        if (i == 0)
            cursor.setBlockFormat(nameBlock);
        else
            cursor.insertBlock(nameBlock);
        cursor.insertText(voices.speakerDisplayName(line), name);
        // The last text gets the larger bottom margin, 110 instead of 20 before scaling, so the
        // end of the script can be scrolled well above the lower edge.
        cursor.insertBlock(i + 1 == lines.size() ? lastBlock : textBlock);
        cursor.insertText(line.text, text);
    }
    cursor.endEditBlock();
}

void PodcastTranscriptView::setLines(const QList<PodcastItem>& lines)
{
    // An empty first list equals the empty m_lines, so the build count is checked too; that way
    // the first call always builds, and refresh() can rely on builds() being above 0 afterwards.
    if (m_builds > 0 && lines == m_lines)
        return;
    m_lines = lines;
    ++m_builds;
    // Read before the swap, because the new document starts at the top; the value is put back at
    // the end, and the scroll bar limits it to its range.
    const int scrolled = verticalScrollBar()->value();
    // Lines go into a new document, set in place whole: the view lays it out lazily, as far as it
    // shows, and its cursor starts at the top. Refilling the shown document would lay out every
    // line at once, and leave the cursor (and the view, once shown) at the last line.
    auto* next = new QTextDocument(this);
    // The margin set in the constructor belongs to the first document only, so each new one needs
    // it again.
    next->setDocumentMargin(0);
    next->setDefaultFont(font());
    fill(next, m_lines);
    // The view deletes the document it made itself; the ones made here are deleted here.
    QTextDocument* previous = document()->parent() == this ? document() : nullptr;
    setDocument(next);
    // Deleted only after the swap, so the view doesn't hold a deleted document. On the first call
    // this is null and deletes nothing.
    delete previous;
    verticalScrollBar()->setValue(scrolled);
}

// When all the text fits, the bar's minimum and maximum are equal, so this and fadesBottom() are
// both false and no edge fades.
bool PodcastTranscriptView::fadesTop() const
{
    return verticalScrollBar()->value() > verticalScrollBar()->minimum();
}

bool PodcastTranscriptView::fadesBottom() const
{
    return verticalScrollBar()->value() < verticalScrollBar()->maximum();
}

void PodcastTranscriptView::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that the viewport's geometry is up to date when the fade
    // copies it.
    QTextEdit::resizeEvent(event);
    m_fade->setGeometry(viewport()->geometry());
    m_fade->raise();
}

PodcastPage::PodcastPage(NoteModel note, QWidget* parent)
    : QWidget(parent)
    , m_currentItem(std::move(note))
{
    m_noteMixin = new NoteMixin(this, [this] {
        // The mixin is made before the layout, so m_layout is still null at this point; the test
        // covers a call that comes that early.
        if (m_layout)
            m_layout->runBackAction();
    });
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    const int side = podcastPagePx(screen.w(20));
    column->setContentsMargins(side, 0, side, podcastPagePx(screen.h(16)));
    column->setSpacing(podcastPagePx(screen.h(14)));
    m_playerHost = new QWidget;
    auto* hostLayout = new QVBoxLayout(m_playerHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    // Hidden until there is a player: a box layout skips hidden widgets and their spacing, so no
    // gap shows above the transcript.
    m_playerHost->hide();
    column->addWidget(m_playerHost);
    m_transcript = new PodcastTranscriptView;
    column->addWidget(m_transcript, 1);
    column->addWidget(buildExport());

    m_tailing = new QWidget;
    auto* tailingLayout = new QVBoxLayout(m_tailing);
    tailingLayout->setContentsMargins(0, 0, 0, 0);
    m_layout = new PageLayout({
        .title = NME::detailsDisplayTitle(displayedNote()),
        .suffix = m_tailing,
        .body = body,
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_layout);
    if (NoteProvider* provider = NoteProvider::find())
        connect(provider, &NoteProvider::changed, this, &PodcastPage::refresh);
    // Must come last: refresh() uses the layout, the menu host, the player host and the transcript
    // without testing for null.
    refresh();
}

NoteModel PodcastPage::displayedNote() const
{
    // A note without an id can't be looked up in the store, so the page keeps the one it was
    // given. The result is a copy, and callers can't change the store through it.
    if (m_currentItem.id) {
        if (NoteProvider* provider = NoteProvider::find()) {
            if (std::optional<NoteModel> stored = provider->getItemByKey(NoteProvider::storeKey(m_currentItem)))
                return *stored;
        }
    }
    return m_currentItem;
}

void PodcastPage::refresh()
{
    NoteModel note = displayedNote();
    if (WText* title = m_layout->titleText()) {
        const QString shown = NME::detailsDisplayTitle(note);
        if (title->text() != shown)
            title->setText(shown);
    }
    // The menu follows the pin state and the form of the note.
    const QString key = QStringLiteral("s%1_v%2").arg(note.stat.value_or(0)).arg(NME::isV2(note) ? 1 : 0);
    if (key != m_tailingKey) {
        m_tailingKey = key;
        WLayoutItems::replace(m_tailing, m_noteMixin->buildNoteTailing(note));
    }

    // The payload is read again only when the note's text changed.
    if (note.podcast) {
        m_shownPodcast = note.podcast;
        // Forgets the remembered text, so if a later copy of the note comes without a ready
        // payload, its content is read again even when it hasn't changed.
        m_shownContent.reset();
    } else if (!m_shownContent || note.content != m_shownContent) {
        m_shownContent = note.content;
        m_shownPodcast = NME::lazyPodcast(note);
    }
    const std::optional<PodcastModel>& podcast = m_shownPodcast;
    const QString audio = podcast ? podcast->audio_url.value_or(QString()) : QString();
    // Compares the raw address, so unrelated store changes neither sign it again nor replace a
    // player in use. The second half covers an address that gave no player, for example because
    // signing failed: each refresh then tries again.
    if (audio != m_audioSource || (!m_player && !audio.isEmpty())) {
        m_audioSource = audio;
        const QString url = audio.isEmpty() ? QString() : podcastPageAudioUrl(note);
        // Cleared first, so an empty address leaves no player, and the host below is emptied and
        // hidden.
        m_player = nullptr;
        if (!url.trimmed().isEmpty()) {
            m_player = new Player(std::nullopt, url);
            m_player->setObjectName(QStringLiteral("player"));
        }
        WLayoutItems::replace(m_playerHost, m_player);
        m_playerHost->setVisible(m_player != nullptr);
    }

    // Lines are parsed again only when the script or its voices changed.
    const QStringList script = podcast ? podcast->transcript_list : QStringList();
    const std::optional<QString> voice1 = podcast ? podcast->speaker_1_voice : std::nullopt;
    const std::optional<QString> voice2 = podcast ? podcast->speaker_2_voice : std::nullopt;
    // The names above the lines depend on the voices, so a changed voice counts even when the
    // script is the same. With no podcast the script is empty, and the first call still builds an
    // empty transcript.
    if (m_transcript->builds() == 0 || script != m_shownScript || voice1 != m_shownVoices[0] || voice2 != m_shownVoices[1]) {
        m_shownScript = script;
        m_shownVoices[0] = voice1;
        m_shownVoices[1] = voice2;
        m_transcript->setLines(NME::lazyPodcastList(note));
    }
}

QWidget* PodcastPage::buildExport()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(podcastPagePx(screen.w(12)));
    // The tap handlers hold a guarded pointer and do nothing once the page is gone. They call
    // displayedNote() at the tap, so the export works on the store's current copy and not on the
    // one from when the button was built.
    QPointer<PodcastPage> self(this);
    m_exportAudio = new PodcastExportButton(QStringLiteral("images/podcast_audio.webp"), wTr(Msg::pagePodcastExportAudio), [self] {
        if (self)
            spawn(self->m_noteMixin->handleExportPodcastAudio(self->displayedNote()), QStringLiteral("PodcastPage.audio"));
    });
    m_exportAudio->setObjectName(QStringLiteral("exportAudio"));
    m_exportVideo = new PodcastExportButton(QStringLiteral("images/podcast_video.webp"), wTr(Msg::pagePodcastExportVideo), [self] {
        if (self)
            spawn(self->m_noteMixin->handleSharePodcastVideo(self->displayedNote()), QStringLiteral("PodcastPage.video"));
    });
    m_exportVideo->setObjectName(QStringLiteral("exportVideo"));
    layout->addWidget(m_exportAudio, 1);
    layout->addWidget(m_exportVideo, 1);
    return row;
}
