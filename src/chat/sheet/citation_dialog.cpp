/*
 * Shows an answer's citations as cards in a pager, with a strip of numbered chips below when there
 * are at least two. Each citation is resolved once, at construction, to a source, a note or
 * nothing, and the citations, sources, pages and chips all share one index. Chip taps and swipes
 * both end in select(), which keeps the current index, the visible page and the chip highlight in
 * step. show() builds the dialog, has page() wrap it, and waits for the navigator.
 */
#include "chat/sheet/citation_dialog.h"

#include "chat/views/chat_bubbles.h"
#include "data/extensions/note_model_extension.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "notes/store/note_provider.h"
#include "sources/card/source_card.h"
#include "sources/store/source_provider.h"
#include "ui_kit/dialogs/dialog_frames.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>

#include <cmath>

namespace {

// Rounds to the nearest pixel, halves away from zero: 12.4 gives 12 and 12.5 gives 13.
int citationPx(double value)
{
    return int(std::lround(value));
}

// The note as a text source: its answer is the cited content.
SourceModel citationNoteSource(NoteModel note)
{
    SourceModel source;
    // This is the note's own id, not the negated one that the citation carries.
    source.id = note.id;
    source.type = QStringLiteral("text");
    source.content = NoteModelExtension::lazyData(note).answer;
    source.created_time = note.created_time;
    source.updated_time = note.updated_time;
    return source;
}

} // namespace

CitationChip::CitationChip(int index, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
{
    const int side = citationPx(WScreenUtil::instance().w(32));
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    WTapTracker::attachButton(this, std::move(onTap), QStringLiteral("CitationChip"));
}

void CitationChip::setSelected(bool selected)
{
    // styleChips() calls this on every chip, so the early return limits repainting to the chips
    // whose state changes.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void CitationChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const WColor highlight = myColorTheme().primary;
    const WColor fill = m_selected ? highlight.withOpacity(0.15) : myColorTheme().text.withOpacity(0.06);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.toQColor());
    painter.drawEllipse(QRectF(rect()));
    const WTextStyle style = m_selected
        ? myTextTheme().mainbodySmallSemiBold.copyWith({ .color = highlight })
        : myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.7) });
    QFont font = painter.font();
    // Only size and colour come from the text style, and the size only if it is set; the weight
    // follows m_selected.
    if (style.fontSize)
        font.setPixelSize(int(std::lround(*style.fontSize)));
    font.setBold(m_selected);
    painter.setFont(font);
    painter.setPen(style.color ? style.color->toQColor() : myColorTheme().text.toQColor());
    // The index counts from 0 and the label from 1, so chip 0 shows "1".
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_index + 1));
}

// The result has exactly one entry per citation, in the same order, and is empty where nothing
// matched. The constructor relies on this to index both lists together.
QList<std::optional<SourceModel>> CitationDialog::resolveSources(const QList<Citation>& citations)
{
    const SourceProvider* sources = SourceProvider::find();
    const NoteProvider* notes = NoteProvider::find();
    const QList<SourceModel> current = sources ? sources->currentList() : QList<SourceModel> {};
    QList<std::optional<SourceModel>> resolved;
    for (const Citation& citation : citations) {
        std::optional<SourceModel> found;
        for (const SourceModel& source : current) {
            // The citation's id is tested first because two unset optionals compare equal, and a
            // citation without an id would match a source without one.
            if (citation.source_id && source.id == citation.source_id) {
                found = source;
                break;
            }
        }
        // A negative id refers to a note: -42 finds the note with id 42. Notes are searched only
        // when no source matched.
        if (!found && citation.source_id && *citation.source_id < 0 && notes) {
            for (const NoteModel& note : notes->list()) {
                if (note.id == -*citation.source_id) {
                    found = citationNoteSource(note);
                    break;
                }
            }
        }
        resolved.append(found);
    }
    return resolved;
}

// The selected index is clamped to the list: with three citations 5 becomes 2 and -1 becomes 0.
// The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs a lower bound
// no greater than the upper one.
CitationDialog::CitationDialog(QList<Citation> citations, int selected, double contentMaxHeight, QWidget* parent)
    : QWidget(parent)
    , m_citations(std::move(citations))
    , m_sources(resolveSources(m_citations))
    , m_selected(std::clamp(selected, 0, std::max(0, int(m_citations.size()) - 1)))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(citationPx(screen.h(12)));

    m_pager = new QStackedWidget;
    m_pager->setObjectName(QStringLiteral("pager"));
    for (qsizetype i = 0; i < m_citations.size(); ++i) {
        // An unresolved citation still gets a page; skipping it would shift every later page away
        // from its chip.
        QWidget* card = m_sources.at(i)
            ? static_cast<QWidget*>(new SourceCard(m_citations.at(i), m_sources.at(i), contentMaxHeight))
            : static_cast<QWidget*>(new EmptySourceCard);
        card->setObjectName(m_sources.at(i) ? QStringLiteral("sourceCard") : QStringLiteral("emptySourceCard"));
        m_pager->addWidget(card);
    }
    m_pager->setCurrentIndex(m_selected);
    column->addWidget(m_pager);

    // A single citation offers no choice, so no strip is built and m_chips stays empty.
    if (m_citations.size() >= 2) {
        auto* chipsHost = new QWidget;
        auto* row = new QHBoxLayout(chipsHost);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(citationPx(screen.w(8)));
        for (qsizetype i = 0; i < m_citations.size(); ++i) {
            auto* chip = new CitationChip(int(i), [this, i] { handleTap(int(i)); });
            chip->setObjectName(QStringLiteral("chip") + QString::number(i + 1));
            m_chips.append(chip);
            row->addWidget(chip);
        }
        m_strip = new QScrollArea;
        m_strip->setObjectName(QStringLiteral("chips"));
        m_strip->setFrameShape(QFrame::NoFrame);
        m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_strip->viewport()->setAutoFillBackground(false);
        m_strip->setWidget(chipsHost);
        // The scroll area is not set to resize its widget, so the host takes its natural size here
        // and the strip scrolls whatever does not fit.
        chipsHost->adjustSize();
        m_strip->setFixedHeight(chipsHost->sizeHint().height());
        m_strip->setMaximumWidth(citationPx(screen.w(kStripMaxWidth)));
        // The strip is as wide as its chips up to the cap. At scale 1, three chips need 3 * 32 + 2
        // * 8 = 112 pixels; many chips stop at the cap and scroll.
        m_strip->setMinimumWidth(std::min(chipsHost->sizeHint().width(), citationPx(screen.w(kStripMaxWidth))));
        column->addWidget(m_strip, 0, Qt::AlignHCenter);
        styleChips();
    }
}

QWidget* CitationDialog::page(CitationDialog* dialog)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* card = new QWidget;
    // At scale 1 a 1280 pixel screen gives 560, and a 400 pixel screen gives 400 - 48 = 352.
    card->setFixedWidth(citationPx(std::min(screen.w(560), screen.screenWidth() - screen.w(48))));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    // Adding the dialog to the layout makes it a child of the card, which then owns it.
    cardLayout->addWidget(dialog);
    return new PageDialog(new EmptyToDismiss(card));
}

QCoro::Task<void> CitationDialog::show(QWidget* context, QList<Citation> citations, int index)
{
    const double maxHeight = WScreenUtil::instance().screenHeight() * kContentHeightShare;
    WNavigatorUtils::DialogOptions options;
    options.useSafeArea = false;
    QCoro::Task<std::optional<QVariant>> shown = WNavigatorUtils::showDialog(
        context, page(new CitationDialog(std::move(citations), index, maxHeight)), options);
    co_await std::move(shown);
}

void CitationDialog::select(int index)
{
    // An index out of range is ignored, so a swipe past the first or last card does nothing and
    // does not wrap round.
    if (index < 0 || index >= m_citations.size())
        return;
    m_selected = index;
    m_pager->setCurrentIndex(index);
    styleChips();
}

void CitationDialog::handleTap(int index)
{
    select(index);
    // A tapped chip may be partly cut off at the strip's edge; this scrolls it fully into view.
    if (m_strip && index < m_chips.size())
        m_strip->ensureWidgetVisible(m_chips.at(index));
}

void CitationDialog::swipe(int direction)
{
    select(m_selected + (direction > 0 ? 1 : -1));
}

void CitationDialog::styleChips()
{
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(i == m_selected);
}

void CitationDialog::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->position().toPoint();
    // Accepting the press makes this widget the one that receives the matching release, where the
    // swipe is measured.
    event->accept();
}

void CitationDialog::mouseReleaseEvent(QMouseEvent* event)
{
    // Only horizontal travel counts, and it must exceed 40 scaled pixels. At scale 1 a drag from x
    // = 300 to 250 gives -50, which moves to the next card; a drag of exactly 40 does nothing.
    const int dx = event->position().toPoint().x() - m_pressAt.x();
    event->accept();
    if (std::abs(dx) > citationPx(WScreenUtil::instance().w(40)))
        swipe(dx < 0 ? 1 : -1);
}
