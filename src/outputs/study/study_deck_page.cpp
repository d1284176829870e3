/*
 * Supplies a layer that swallows mouse input, a note lookup that prefers the store, a header
 * updater and a scrolling frame for a card. StudyHeader::refresh keeps the key of the last menu it
 * built and swaps the menu inside a studyHolder box when the key differs. The title has no such
 * check and is written on every call that finds a title widget.
 */
#include "outputs/study/study_deck_page.h"

#include "data/extensions/note_model_extension.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_layout_items.h"
#include "notes/actions/note_mixin.h"
#include "notes/store/note_provider.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/scroll/fading_edge_scroll_view.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

StudyTouchBlocker::StudyTouchBlocker(QWidget* parent)
    : QWidget(parent)
{ }

void StudyTouchBlocker::mousePressEvent(QMouseEvent* event)
{
    // QWidget's own handler ignores a press, which would pass it on to the parent widget;
    // accepting it ends the journey here.
    event->accept();
}

void StudyTouchBlocker::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void StudyTouchBlocker::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void StudyTouchBlocker::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void StudyTouchBlocker::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

QWidget* studyHolder()
{
    // Created without a parent, so the caller owns it until it is placed in a layout or under
    // another widget.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    return holder;
}

NoteModel studyDisplayedNote(const NoteModel& note)
{
    // A note without an id skips the lookup. With no provider, or no match in the store, the note
    // comes back as it was given.
    if (note.id) {
        if (NoteProvider* provider = NoteProvider::find()) {
            if (std::optional<NoteModel> stored = provider->getItemByKey(NoteProvider::storeKey(note)))
                return *stored;
        }
    }
    return note;
}

void StudyHeader::refresh(PageLayout* layout, NoteMixin* notes, const NoteModel& shown)
{
    if (WText* title = layout->titleText())
        title->setText(NoteModelExtension::detailsDisplayTitle(shown));
    // The menu follows the pin state and the form of the note.
    const QString key = QStringLiteral("s%1_v%2")
                            .arg(shown.stat.value_or(0))
                            .arg(NoteModelExtension::isV2(shown) ? QStringLiteral("true") : QStringLiteral("false"));
    // A stat of 1 on a V2 note gives "s1_vtrue"; an unset stat counts as 0. The stored key starts
    // empty, so the first refresh builds the menu.
    if (key != tailingKey) {
        tailingKey = key;
        WLayoutItems::replace(tailing, notes->buildNoteTailing(shown));
    }
}

QWidget* studyCardPage(QWidget* card)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    const int side = int(std::lround(24_w));
    column->setContentsMargins(side, int(std::lround(16_h)), side, int(std::lround(24_h)));
    // The equal stretches above and below the card share any spare height, which is what centres
    // it.
    column->addStretch(1);
    column->addWidget(card);
    column->addStretch(1);
    auto* scroll = new WFadingScrollView({ .child = content, .gradientFractionOnEnd = 0.1 });
    if (QAbstractScrollArea* area = scroll->fading() ? scroll->fading()->child() : nullptr) {
        area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setAutoFillBackground(false);
    }
    content->setAutoFillBackground(false);
    return scroll;
}
