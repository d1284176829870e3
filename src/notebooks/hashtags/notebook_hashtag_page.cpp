/*
 * Shows the page on which a notebook's hashtags are edited. The list m_tags is the working copy:
 * addTag, moveTag and handleDelete change it and then call rebuildChips, which makes a fresh set
 * of chips, so the list and not the widgets holds the state. Saving hands the copy to the submit
 * callback and leaves closing to it. The dialog and sheet steps are coroutines that check a
 * QPointer to the page after waiting, since the page may be destroyed meanwhile.
 */
#include "notebooks/hashtags/notebook_hashtag_page.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "notebooks/hashtags/hashtag_card.h"
#include "notebooks/hashtags/new_hashtag_sheet.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/tiles/t_reorderable_wrap.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>

#include <cmath>

#include <memory>

namespace {

// Rounds to the nearest whole pixel for the layouts: 12.5 gives 13, where a plain cast would give
// 12.
int notebookHashtagPx(double value)
{
    return int(std::lround(value));
}

// Used for the chip text only; the entries in m_tags keep their "#".
QString notebookHashtagBare(const QString& tag)
{
    return tag.startsWith(QLatin1Char('#')) ? tag.mid(1) : tag;
}

} // namespace

// m_tags copies from m_params, not from params, which has been moved from by then. This relies on
// m_params being declared before m_tags.
NotebookHashtagPage::NotebookHashtagPage(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_tags(m_params.tags)
{
    setObjectName(QStringLiteral("NotebookHashtagPage"));
    QPointer<NotebookHashtagPage> self(this);
    m_saveButton = new TButton({
        .type = TButtonTypes::smallSolidButton,
        .child = new WText(wTr(Msg::commonSave)),
        .onTap =
            [self] {
                if (self)
                    self->save();
            },
    });
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    auto* trailing = new QWidget;
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, notebookHashtagPx(16_w), 0);
    trailingLayout->addWidget(m_saveButton, 0, Qt::AlignVCenter | Qt::AlignRight);

    m_cardHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(m_cardHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, notebookHashtagPx(8_h), 0, notebookHashtagPx(20_h));
    column->setSpacing(notebookHashtagPx(12_h));
    column->addWidget(m_cardHolder);
    column->addWidget(hashtagsLimitHint());
    column->addStretch(1);

    m_layout = new PageLayout(
        { .title = wTr(Msg::pageHashtagsHashtag), .suffix = trailing, .body = body, .alignBodyWithTitle = true });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_layout);
    // Needs m_cardHolder and its layout, so it comes after they are set up.
    rebuildChips();

    if (m_params.isAdd) {
        // Once the page is on screen; a page closed in the meantime opens nothing.
        WCoreUtils::addPostFrameCallback([self](qint64) {
            if (!self)
                return;
            WUiClock::instance().singleShot(kAddSheetDelayMs, self, [self] {
                // The visibility check covers a page that still exists but is hidden when the
                // delay ends.
                if (self && self->isVisible())
                    spawn(self->openNewHashtagSheet(), QStringLiteral("NotebookHashtagPage.add"));
            });
        });
    }
}

// Null once the current wrap has been destroyed, because m_chips is a QPointer. Each rebuild
// installs another wrap, so don't keep the pointer across changes.
TReorderableWrap* NotebookHashtagPage::chips() const
{
    return m_chips;
}

void NotebookHashtagPage::rebuildChips()
{
    QPointer<NotebookHashtagPage> self(this);
    auto* chips = new TReorderableWrap({ .onReorder = [self](int from, int to) {
        if (self)
            self->moveTag(from, to);
    } });
    chips->setObjectName(QStringLiteral("tagChips"));
    for (const QString& tag : m_tags) {
        // The tag is captured by value and not by position, so a deletion still finds its entry if
        // the order changes while the confirmation is open.
        chips->addItem(hashtagChip(notebookHashtagBare(tag), [self, tag] {
            if (self)
                spawn(self->handleDelete(tag), QStringLiteral("NotebookHashtagPage.delete"));
        }));
    }
    // With kMaxHashtags tags or more the add chip is left out.
    if (m_tags.size() < kMaxHashtags) {
        chips->addItem(hashtagAddChip([self] {
            if (self)
                spawn(self->openNewHashtagSheet(), QStringLiteral("NotebookHashtagPage.add"));
        }),
            false);
    }
    m_chips = chips;
    replaceHashtagContent(m_cardHolder, new HashTagCard(chips));
}

// Adding "#a" to "#a", "#b", "#c" gives "#b", "#c", "#a": a repeated tag moves to the end instead
// of appearing twice. The comparison is exact, including case.
void NotebookHashtagPage::addTag(const QString& tag)
{
    if (m_tags.removeOne(tag))
        ++m_changeCount;
    m_tags.append(tag);
    rebuildChips();
}

void NotebookHashtagPage::moveTag(int from, int to)
{
    if (from < 0 || from >= m_tags.size() || to < 0)
        return;
    // The target index counts in the list after the removal: moving 0 to 2 in a, b, c gives b, c,
    // a. Clamping to the shortened size keeps the index within what insert accepts.
    const QString tag = m_tags.takeAt(from);
    m_tags.insert(std::min<qsizetype>(to, m_tags.size()), tag);
    ++m_changeCount;
    rebuildChips();
}

// Hands over the list even when nothing changed; the callback decides whether there is anything to
// store.
void NotebookHashtagPage::save()
{
    if (m_params.onSubmit)
        m_params.onSubmit(m_tags);
}

// Runs the layout's back action instead of popping the page here, so closing after a save takes
// the same way out as going back.
void NotebookHashtagPage::closePage()
{
    m_layout->runBackAction();
}

// The tag is taken by value so that it stays alive in the coroutine while the confirmation is
// open.
QCoro::Task<void> NotebookHashtagPage::handleDelete(QString tag)
{
    QPointer<NotebookHashtagPage> self(this);
    const bool confirmed = co_await confirmHashtagDeletion(this);
    if (!self || !confirmed)
        co_return;
    // If the tag has already gone by now, removeOne finds nothing and the chips stay as they are.
    if (self->m_tags.removeOne(tag))
        self->rebuildChips();
}

QCoro::Task<void> NotebookHashtagPage::openNewHashtagSheet()
{
    QPointer<NotebookHashtagPage> self(this);
    auto sheetRef = std::make_shared<QPointer<QWidget>>();
    // The sheet doesn't close itself, so its callback pops it with the tag as the result, which
    // the await below then receives. The shared slot is needed because the callback is built
    // before the sheet exists.
    auto* sheet = new NewHashtagSheet({ .options = m_params.options, .onSubmit = [sheetRef](const QString& tag) {
                                           if (*sheetRef)
                                               WNavigatorUtils::safePop(*sheetRef, QVariant(tag));
                                       } });
    *sheetRef = sheet;
    const std::optional<QVariant> result = co_await WNavigatorUtils::showModalBottomSheet(this, sheet);
    // The page is checked before any member is touched, and a sheet that ends without a string
    // result adds nothing.
    if (!self || !result || result->typeId() != QMetaType::QString)
        co_return;
    self->addTag(result->toString());
}
