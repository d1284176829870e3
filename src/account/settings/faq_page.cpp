/*
 * Fetches groups of questions from the server and shows them as titled cards of expandable rows.
 * The constructor sets up the lasting frame, shows the loading state and calls init(), which
 * starts a numbered request. load() turns the reply into sections and a load state, and rebuild()
 * swaps the whole view for one made from those two. The error view's retry leads back to init().
 * The scroll area, group and tile pointers belong to the current view, so they must not be kept
 * across a rebuild.
 */
#include "account/settings/faq_page.h"

#include "account/settings/sp_card.h"
#include "data/catalog/app_message_keys.h"
#include "data/net/rest/service_apis.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/tiles/t_chips.h"
#include "ui_kit/tiles/t_expansion_tile.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_stat_builder.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Layouts take whole pixels, so a scaled size goes to the nearest one: 12.4 gives 12, 12.5 gives
// 13.
int faqPx(double value)
{
    return int(std::lround(value));
}

// Reads one text of a JSON object. A missing key and a null both give an empty string, while a
// number or a list throws; load() catches that, so one malformed text puts the whole page in the
// error state.
QString textOf(const FaqPage::Json& map, const char* key)
{
    const auto found = map.find(key);
    if (found == map.end() || found->is_null())
        return {};
    if (!found->is_string())
        throw WException(QStringLiteral("error"), QStringLiteral("FAQ entry \"%1\" is not a text").arg(key));
    return QString::fromStdString(found->get<std::string>());
}

// Selectable wrapped text that, like WText, asks for its one-line width: a column aligned to the
// start then lets it take the width it needs (up to all there is) and wraps it there.
class FaqAnswerText : public QLabel {
public:
    // The text is taken as plain, so markup in an answer shows literally instead of being
    // rendered.
    explicit FaqAnswerText(const QString& text)
        : QLabel(text)
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    // A wrapping QLabel would otherwise suggest a narrower, taller shape of its own choice. The
    // width is that of the longest line, plus the margins on both sides and one spare pixel: a
    // 200-pixel line without margins asks for 201. The height is then the one needed at that
    // width.
    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        const int width = fontMetrics().size(0, text()).width() + margins.left() + margins.right() + 2 * margin() + 1;
        return { width, heightForWidth(width) };
    }
};

} // namespace

// Keeps the order of the reply. The list is local until it is returned, so a throw halfway leaves
// the caller without a partial result.
QList<FaqPage::Section> FaqPage::sectionsFrom(const Json& groups)
{
    QList<Section> sections;
    for (const Json& group : groups) {
        Section section { .title = textOf(group, "title"), .items = {} };
        // A group without "list" becomes a section with a title and no items. value() returns a
        // copy, which the loop keeps alive until it ends.
        for (const Json& entry : group.value("list", Json::array()))
            section.items.append({ .title = textOf(entry, "title"), .description = textOf(entry, "description") });
        sections.append(std::move(section));
    }
    return sections;
}

FaqPage::FaqPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FaqPage"));
    // The holder stays for the life of the page. rebuild() changes only what is inside it, so the
    // frame and its title are not touched by a change of state.
    m_holder = new QWidget;
    m_holder->setObjectName(QStringLiteral("FaqPageBody"));
    auto* holderLayout = new QVBoxLayout(m_holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageLayout({ .titleKey = Msg::pageFaqTitle, .body = m_holder });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // The holder and its layout must exist by now. m_stat is still loading, so this first call
    // puts up the loading view before the request starts.
    rebuild();
    init();
}

// Each call takes the next number, so a retry made while request 1 is pending becomes request 2
// and the reply to 1 is ignored. The load state is not changed here: the current view stays until
// the answer arrives.
void FaqPage::init()
{
    spawn(load(QPointer<FaqPage>(this), ++m_generation), QStringLiteral("FaqPage.init"));
}

// Static, with a guarded pointer, because the page can be destroyed while the request is pending.
// Until the check after the await, only locals are used.
QCoro::Task<void> FaqPage::load(QPointer<FaqPage> self, quint64 generation)
{
    WStat stat = WStat::success;
    QList<Section> sections;
    try {
        QCoro::Task<Json> asking = FaqApis::getList();
        sections = sectionsFrom(co_await asking);
    } catch (...) {
        // A failed request and a malformed reply both end up here. The sections are still empty
        // then, so an error also discards groups loaded earlier.
        WLogger(QStringLiteral("FaqPage")).warning(describeError(std::current_exception()));
        stat = WStat::error;
    }
    // An answer for a closed page, or overtaken by a retry, is dropped.
    if (!self || generation != self->m_generation)
        co_return;
    // State and sections are both stored before rebuild(), which reads them to make the new view.
    self->m_stat = stat;
    self->m_sections = std::move(sections);
    self->rebuild();
}

void FaqPage::rebuild()
{
    // These point into the view about to be discarded. They are reset before the new one is made,
    // since buildGroups() fills them again.
    m_scroll = nullptr;
    m_groupViews.clear();
    m_tiles.clear();
    if (m_content) {
        // Its retry control may be running the click that got us here.
        m_content->hide();
        // Deletion waits for the event loop, so the old view leaves the layout at once and never
        // shares the space with its successor.
        m_holder->layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    // The retry callback holds a guarded pointer, so calling it after the page is gone does
    // nothing.
    const QPointer<FaqPage> self(this);
    m_content = new WStatBuilder({
        .stat = m_stat,
        .builder = [this](QWidget*) { return buildGroups(); },
        .onRetry =
            [self] {
                if (self)
                    self->init();
            },
    });
    m_holder->layout()->addWidget(m_content);
}

// Makes the view of the loaded state from m_sections and records the scroll area and group views
// for the accessors. With no sections the column holds just its stretch.
QWidget* FaqPage::buildGroups()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("FaqPageColumn"));
    auto* layout = new QVBoxLayout(column);
    const int side = faqPx(screen.w(kSideMargin));
    layout->setContentsMargins(side, faqPx(screen.h(kTopMargin)), side, faqPx(screen.h(kBottomMargin)));
    layout->setSpacing(faqPx(screen.h(kGroupGap)));
    for (const Section& section : m_sections) {
        QWidget* group = buildGroup(section);
        m_groupViews.append(group);
        layout->addWidget(group);
    }
    // The scroll area stretches the column to at least its own height; this takes the surplus, so
    // a short list stays at the top.
    layout->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("FaqPageScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(column);
    // The page's background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the background fill of its widget on.
    column->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    return m_scroll;
}

QWidget* FaqPage::buildGroup(const Section& section)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* group = new QWidget;
    group->setObjectName(QStringLiteral("FaqGroup"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(faqPx(screen.h(kTitleGap)));

    auto* title = new WText(section.title.toUpper(), { .style = myTextTheme().settingsSectionTitle() });
    title->setObjectName(QStringLiteral("FaqGroupTitle"));
    // The row exists to indent the title: at scale 1 it starts 8 pixels right of the card's edge.
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(faqPx(screen.w(kTitleInset)), 0, 0, 0);
    titleRow->addWidget(title);
    layout->addLayout(titleRow);

    auto* items = new QWidget;
    auto* itemsLayout = new QVBoxLayout(items);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    itemsLayout->setSpacing(0);
    // Lines go between questions only, so three items get two dividers and a single item none.
    for (qsizetype i = 0; i < section.items.size(); ++i) {
        if (i > 0)
            itemsLayout->addWidget(new TDivider(myColorTheme().divider, 1));
        TExpansionTile* tile = buildItem(section.items[i]);
        // Tiles of all groups go into one flat list, in page order.
        m_tiles.append(tile);
        itemsLayout->addWidget(tile);
    }
    // No padding above or below, because each tile brings its own vertical space.
    auto* card = new WContainer({
        .child = items,
        .radius = screen.r(kCardRadius),
        .color = SpCard::resolveLook().card,
        .boxShadow = myShadow().dropShadow1,
        .padding = QMarginsF(screen.w(kCardPadding), 0, screen.w(kCardPadding), 0),
    });
    card->setObjectName(QStringLiteral("FaqGroupCard"));
    layout->addWidget(card);
    return group;
}

TExpansionTile* FaqPage::buildItem(const Item& item)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WTextStyle question = myTextTheme().mainbodyLarge.copyWith({ .color = myColorTheme().text });
    auto* title = new WText(item.title, { .style = question });
    title->setObjectName(QStringLiteral("FaqQuestion"));

    const WTextStyle answerStyle
        = myTextTheme().mainbodyMedium.copyWith({ .color = myColorTheme().text.withOpacity(kAnswerOpacity) });
    auto* answer = new FaqAnswerText(item.description);
    answer->setObjectName(QStringLiteral("FaqAnswer"));
    answer->setFont(answerStyle.toFont());
    QPalette palette = answer->palette();
    // Both roles get the colour, so the answer looks the same whichever one the label paints with.
    // The colour was set by copyWith() above, so it can be dereferenced.
    palette.setColor(QPalette::WindowText, answerStyle.color->toQColor());
    palette.setColor(QPalette::Text, answerStyle.color->toQColor());
    answer->setPalette(palette);

    // The question alone has the padding above and below it; open, the answer takes the lower
    // padding instead.
    auto* noDivider = new QWidget;
    // An empty widget of no height serves as the tile's divider; the visible lines come from
    // buildGroup().
    noDivider->setFixedHeight(0);
    // Transparent, square and without shadow, since the card around the group supplies the
    // surface. At scale 1 the padding above is 13 and the header gap 26.
    auto* tile = new TExpansionTile({
        .titleView = title,
        .child = answer,
        .padding = QMarginsF(0, screen.h(kItemPadding), 0, 0),
        .headerGap = screen.h(kItemPadding) * 2,
        .divider = noDivider,
        .backgroundColor = WColor(WColors::transparent),
        .borderRadius = 0,
        .shadows = WShadowList {},
    });
    tile->setObjectName(QStringLiteral("FaqItem"));
    return tile;
}
