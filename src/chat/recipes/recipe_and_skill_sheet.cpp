/*
 * Shows recipes and skills as two tabs of one sheet. The recipe cards are built at once, while the
 * skills are discovered the first time their tab is opened. Tab clicks and sideways wheel movement
 * both end in setTab, which keeps the page stack and the tab bar on the same index. Choosing a
 * recipe closes the sheet with the recipe's id, which show turns back into a Recipe. A skill
 * switch changes SkillProvider, whose changed signal makes the sheet build its skill rows anew, so
 * the provider holds the state and the tiles only display it.
 */
#include "chat/recipes/recipe_and_skill_sheet.h"

#include "chat/agent/skill_permission.h"
#include "chat/agent/skill_provider.h"
#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/scroll/w_masonry_layout.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QWheelEvent>

#include <cmath>

namespace {

int px(double value)
{
    return int(std::lround(value));
}

WColor cardColor()
{
    return theming(myColorTheme().neutral9, myColorTheme().neutral7);
}

// The rounded fill of a recipe card and of the skills card.
void paintCardFill(QPainter& painter, const QRect& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardColor().toQColor());
    const double radius = WScreenUtil::instance().r(16);
    painter.drawRoundedRect(QRectF(rect), radius, radius);
}

// The returned area owns the content. The name goes on the area, not on the content, which may
// carry its own.
QScrollArea* scrolling(QWidget* content, const QString& name)
{
    auto* area = new QScrollArea;
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    // setWidget turns the content's background on; the sheet's colour must show through.
    content->setAutoFillBackground(false);
    WScrollBar2::styleBar(area);
    return area;
}

// A recipe card: icon, title (two lines at most), description (two lines at most, dimmed).
class RecipeCard : public QWidget {
public:
    RecipeCard(const Recipe& recipe, std::function<void()> onTap)
    {
        const WScreenUtil& screen = WScreenUtil::instance();
        setObjectName(QStringLiteral("recipe_") + recipe.id);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(px(screen.w(14)), px(screen.h(14)), px(screen.w(14)), px(screen.h(14)));
        column->setSpacing(px(screen.h(6)));
        const WTextTheme& texts = myTextTheme();
        column->addWidget(new WText(recipe.icon, { .style = texts.titleLarge, .maxLines = 1 }));
        column->addWidget(new WText(recipe.title,
            { .style = texts.mainbodyMedium.copyWith({ .fontWeight = QFont::DemiBold }),
                .maxLines = 2,
                .overflow = WTextOverflow::ellipsis }));
        column->addWidget(new WText(recipe.description,
            { .style = texts.mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.55) }),
                .maxLines = 2,
                .overflow = WTextOverflow::ellipsis }));
        // The texts wrap, so a card's height depends on the width its column gives it. The policy
        // flag and the two overrides below announce this to a layout; with a plain size hint,
        // wrapped lines could be cut off.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        WTapTracker::attachOnRelease(this, std::move(onTap), QStringLiteral("RecipeCard"));
    }
    bool hasHeightForWidth() const override { return true; }
    // The layout's total already includes the card's margins.
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintCardFill(painter, rect());
    }
};

// The rounded card around the skill rows, with thin lines between them.
class SkillsCard : public QWidget {
public:
    // Adding the tiles to the layout makes them children of this card. m_tiles only refers to
    // them, for drawing the lines.
    explicit SkillsCard(const QList<SkillTile*>& tiles)
        : m_tiles(tiles)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The one pixel between tiles is where paintEvent draws the divider; with no spacing the
        // tiles would lie over it.
        column->setSpacing(1);
        for (SkillTile* tile : tiles)
            column->addWidget(tile);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintCardFill(painter, rect());
        // paintCardFill left the painter without a pen, so the rectangles below are plain fills
        // with no outline.
        painter.setBrush(myColorTheme().divider.toQColor());
        const double inset = WScreenUtil::instance().w(16);
        // Counting starts at 1 because the first tile has no line above it. If that tile is 60
        // high, the second starts at 61 and the line fills row 60.
        for (int i = 1; i < m_tiles.size(); ++i) {
            const int y = m_tiles[i]->geometry().top() - 1;
            painter.drawRect(QRectF(inset, y, width() - 2 * inset, 1));
        }
    }

private:
    QList<SkillTile*> m_tiles;
};

} // namespace

RecipeSkillTabBar::RecipeSkillTabBar(QStringList labels, int current, std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_labels(std::move(labels))
    , m_current(current)
    , m_onTap(std::move(onTap))
    , m_look(resolveLook())
{
    setObjectName(QStringLiteral("tabBar"));
    setCursor(Qt::PointingHandCursor);
    setFont(myTextTheme().mainbodySmallSemiBold.toFont());
    // The bar does not stretch, so the segment widths follow from this size and the number of
    // labels.
    setFixedSize(m_look.size);
}

RecipeSkillTabBar::Look RecipeSkillTabBar::resolveLook()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WColorTheme& colors = myColorTheme();
    Look look;
    // In light mode the thumb is white: the track a grey that sets it off from the sheet.
    look.track = theming(colors.neutral4, colors.neutral7).toQColor();
    look.thumb = theming(WColors::white, colors.neutral5).toQColor();
    look.selectedText = colors.text.toQColor();
    look.text = colors.text.withOpacity(0.55).toQColor();
    look.radius = screen.r(10);
    // The sheet's bar keeps 8h free under its slots.
    const double barHeight = CommonSheet::resolveLook(std::nullopt).barHeight;
    // The width is a scaled constant, while the height follows the sheet's own bar and changes
    // along with it.
    look.size = QSize(px(screen.w(240)), px(barHeight - screen.h(8)));
    return look;
}

// Only the display changes here and m_onTap is not called. That lets setTab call this method after
// a click without starting a loop.
void RecipeSkillTabBar::setCurrent(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    update();
}

QRect RecipeSkillTabBar::segmentRect(int index) const
{
    const int inset = 3;
    // At least one segment is assumed, so an empty label list does not divide by zero.
    const int count = std::max<int>(1, int(m_labels.size()));
    // A bar 240 wide with two labels gives (240 - 6) / 2 = 117 for each segment, so they start at
    // x = 3 and x = 120. Pixels left over by the integer division stay at the right edge.
    const int segment = (width() - 2 * inset) / count;
    return QRect(inset + index * segment, inset, segment, height() - 2 * inset);
}

void RecipeSkillTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.track);
    painter.drawRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
    painter.setBrush(m_look.thumb);
    // The thumb lies 3 pixels inside the track, and a radius smaller by the same 3 keeps both
    // curves parallel. A track radius below 3 gives square corners instead of a negative radius.
    const double inner = std::max(0.0, m_look.radius - 3);
    painter.drawRoundedRect(QRectF(segmentRect(m_current)), inner, inner);
    painter.setFont(font());
    for (int i = 0; i < m_labels.size(); ++i) {
        painter.setPen(i == m_current ? m_look.selectedText : m_look.text);
        const QRect box = segmentRect(i);
        // A label too long for its segment is shortened 8 pixels early, which leaves about 4 free
        // on each side.
        painter.drawText(
            box, Qt::AlignCenter, painter.fontMetrics().elidedText(m_labels[i], Qt::ElideRight, box.width() - 8));
    }
}

void RecipeSkillTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_labels.size(); ++i) {
        // Painting and hit testing share segmentRect, so a click selects the segment drawn under
        // it. The 3-pixel border belongs to no segment and does nothing.
        if (segmentRect(i).contains(event->position().toPoint())) {
            setCurrent(i);
            // The callback also runs for the segment that is already selected; the receiver has to
            // cope with a repeated index.
            if (m_onTap)
                m_onTap(i);
            return;
        }
    }
}

SkillTile::SkillTile(SkillDef skill, bool enabled, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_skill(std::move(skill))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WTextTheme& texts = myTextTheme();
    setObjectName(QStringLiteral("skill_") + m_skill.id);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(px(screen.w(16)), px(screen.h(12)), px(screen.w(16)), px(screen.h(12)));
    row->setSpacing(px(screen.w(12)));
    auto* square = new QWidget;
    square->setObjectName(QStringLiteral("emojiSquare"));
    square->setFixedSize(px(screen.w(36)), px(screen.w(36)));
    auto* squareLayout = new QHBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    squareLayout->addWidget(new WText(emoji(), { .style = texts.titleMedium, .maxLines = 1 }), 0, Qt::AlignCenter);
    square->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the square, so the label inside it does not pick up the fill and the
    // corners. HexArgb keeps the colour's alpha, which the shorter form would lose.
    square->setStyleSheet(QStringLiteral("#emojiSquare { background: %1; border-radius: %2px; }")
                              .arg(myColorTheme().background.toQColor().name(QColor::HexArgb))
                              .arg(px(screen.r(8))));
    row->addWidget(square, 0, Qt::AlignVCenter);
    auto* texts2 = new QWidget;
    auto* column = new QVBoxLayout(texts2);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(screen.h(2)));
    column->addWidget(new WText(m_skill.name,
        { .style = texts.mainbodyMedium.copyWith({ .fontWeight = QFont::DemiBold }),
            .maxLines = 1,
            .overflow = WTextOverflow::ellipsis }));
    column->addWidget(new WText(m_skill.description,
        { .style = texts.mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.55) }),
            .maxLines = 2,
            .overflow = WTextOverflow::ellipsis }));
    // Stretch 1 gives the texts all the spare width and keeps the switch at the right edge.
    row->addWidget(texts2, 1, Qt::AlignVCenter);
    m_switch = new TSwitch({ .value = enabled, .onChanged = std::move(onChanged) });
    m_switch->setObjectName(QStringLiteral("switch"));
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

QString SkillTile::emoji() const
{
    // A skill that sets no emoji gets this fixed one, so the square is never without a value to
    // show.
    return m_skill.emoji.value_or(QStringLiteral("\U0001F4E6"));
}

RecipeAndSkillSheet::RecipeAndSkillSheet(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setObjectName(QStringLiteral("RecipeAndSkillSheet"));
    // Every value other than "skills", an empty one included, opens the recipes tab.
    const int first = m_params.selected == QStringLiteral("skills") ? 1 : 0;
    QPointer<RecipeAndSkillSheet> self(this);
    m_tabBar = new RecipeSkillTabBar(
        { wTr(Msg::sheetRecipeAndSkillRecipes), wTr(Msg::sheetRecipeAndSkillSkills) }, first, [self](int index) {
            if (self)
                self->setTab(index);
        });
    m_stack = new QStackedWidget;
    // The order of the pages must match the order of the labels above, since setTab passes one
    // index to both: 0 for recipes, 1 for skills.
    m_stack->addWidget(buildRecipes());
    m_stack->addWidget(buildSkills());
    // The filter sits on the stack, so eventFilter sees the wheel events that reach it before the
    // stack handles them.
    m_stack->installEventFilter(this);
    m_sheet = new CommonSheet({ .child = m_stack, .center = m_tabBar });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
    // This has to come last, because setTab uses the stack, the bar and the loading indicator. If
    // the sheet opens on the skills, it also starts their discovery.
    setTab(first);
}

QCoro::Task<std::optional<Recipe>> RecipeAndSkillSheet::show(QWidget* context, Params params)
{
    auto* sheet = new RecipeAndSkillSheet(std::move(params));
    QCoro::Task<std::optional<QVariant>> closing = WNavigatorUtils::showModalBottomSheet(context, sheet);
    const std::optional<QVariant> result = co_await std::move(closing);
    // Closing without a choice gives no value, and a result that is not a string is treated the
    // same way.
    if (!result || result->typeId() != QMetaType::QString)
        co_return std::nullopt;
    // The sheet passes on only the id; the recipe is looked up afresh and does not depend on the
    // closed sheet.
    co_return Recipes::byId(result->toString());
}

QSize RecipeAndSkillSheet::sizeHint() const
{
    const WScreenUtil& screen = WScreenUtil::instance();
    return QSize(px(screen.w(720)), px(screen.h(600)));
}

QWidget* RecipeAndSkillSheet::backButton() const
{
    return m_sheet->backButton();
}

int RecipeAndSkillSheet::currentTab() const
{
    return m_stack->currentIndex();
}

void RecipeAndSkillSheet::setTab(int index)
{
    m_stack->setCurrentIndex(index);
    m_tabBar->setCurrent(index);
    // Discovery begins on the first visit to the skills tab. m_loaded is set only on success,
    // while "started" is set before the attempt, so returning to the tab after a failure does not
    // begin another one.
    if (index == 1 && !m_loaded && !m_loading->property("started").toBool())
        loadSkills();
}

bool RecipeAndSkillSheet::eventFilter(QObject* watched, QEvent* event)
{
    // A sideways swipe on a trackpad switches tabs.
    if (watched == m_stack && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // Only mainly horizontal movement counts. A vertical or exactly diagonal scroll is passed
        // on, so the lists still scroll.
        if (std::abs(delta.x()) > std::abs(delta.y())) {
            // Trackpads send many small steps, so they are added up. From 0, steps of -100, -100
            // and -50 reach -250, which passes -240 and opens the skills; a positive sum of 240
            // leads back.
            m_wheelX += delta.x();
            if (m_wheelX <= -240 && currentTab() == 0) {
                // Starting again from zero makes a switch back need a full swipe of its own.
                m_wheelX = 0;
                setTab(1);
            } else if (m_wheelX >= 240 && currentTab() == 1) {
                m_wheelX = 0;
                setTab(0);
            }
            // Sideways movement is consumed even below the threshold, so the stack does not
            // process it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* RecipeAndSkillSheet::buildRecipes()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("recipeGrid"));
    auto* masonry = new WMasonryLayout(3, screen.h(12), screen.w(12), grid);
    masonry->setContentsMargins(px(screen.w(20)), px(screen.h(8)), px(screen.w(20)), px(screen.h(20)));
    QPointer<RecipeAndSkillSheet> self(this);
    for (const Recipe& recipe : Recipes::list()) {
        // The recipe is captured by value, so the card can still report it whatever happens to the
        // list.
        auto* card = new RecipeCard(recipe, [self, recipe] {
            if (self)
                self->chooseRecipe(recipe);
        });
        masonry->addWidget(card);
        m_cards.append(card);
    }
    return scrolling(grid, QStringLiteral("recipes"));
}

QWidget* RecipeAndSkillSheet::buildSkills()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    m_skillsColumn = new QWidget;
    auto* column = new QVBoxLayout(m_skillsColumn);
    column->setContentsMargins(px(screen.w(20)), px(screen.h(8)), px(screen.w(20)), px(screen.h(20)));
    column->setSpacing(px(screen.h(16)));
    m_loading = new WLoading(screen.w(9));
    m_loading->setObjectName(QStringLiteral("loading"));
    // The indicator is item 0 of the column and stays there when hidden. rebuildSkillRows inserts
    // the card at index 1, directly above the note.
    column->addWidget(m_loading, 0, Qt::AlignHCenter);
    m_note = new WText(wTr(Msg::sheetSkillsSubtitle),
        { .style = myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.5) }),
            .textAlign = WTextAlign::center });
    m_note->setObjectName(QStringLiteral("skillsNote"));
    // The note appears only once the skills were found, together with the rows.
    m_note->hide();
    column->addWidget(m_note);
    column->addStretch(1);
    return scrolling(m_skillsColumn, QStringLiteral("skills"));
}

void RecipeAndSkillSheet::loadSkills()
{
    // Marked before the work, so setTab cannot start a second discovery whether this one succeeds
    // or throws.
    m_loading->setProperty("started", true);
    try {
        // A caller can supply its own loader; otherwise the skills bundled with the app are read.
        std::shared_ptr<SkillLoader> loader = m_params.loaderFactory
            ? m_params.loaderFactory()
            : std::make_shared<SkillLoader>(
                skills::discoverBundledSkillIds(skills::bundledAssetPaths()), skills::readBundledSkillMd);
        m_skills = loader->discoverSkills();
    } catch (...) {
        // The indicator stays; the recipes tab is unaffected.
        return;
    }
    if (SkillProvider* provider = SkillProvider::find()) {
        // The provider gets the catalog before the rows below ask it which skills are enabled.
        provider->setSkillCatalog(m_skills);
        // A member function: Qt refuses a unique connection to a lambda, and the rows would
        // never follow the choices.
        connect(provider, &SkillProvider::changed, this, &RecipeAndSkillSheet::rebuildSkillRows, Qt::UniqueConnection);
    }
    // Must be set before the call below, since rebuildSkillRows returns at once while it is false.
    // The same test keeps an early changed signal from building rows.
    m_loaded = true;
    m_loading->hide();
    m_note->show();
    rebuildSkillRows();
}

void RecipeAndSkillSheet::rebuildSkillRows()
{
    if (!m_loaded)
        return;
    auto* column = static_cast<QVBoxLayout*>(m_skillsColumn->layout());
    if (m_skillsCard) {
        column->removeWidget(m_skillsCard);
        // The signal that leads here may come from a switch inside this very card, so the card
        // must outlive the current call; deleteLater removes it afterwards.
        m_skillsCard->deleteLater();
        m_skillsCard = nullptr;
    }
    // The old tiles go with their card, so their pointers must not stay in the list.
    m_tiles.clear();
    // With no skills there is no card at all, and the note stands alone.
    if (m_skills.isEmpty())
        return;
    const SkillProvider* provider = SkillProvider::find();
    QPointer<RecipeAndSkillSheet> self(this);
    for (const SkillDef& skill : m_skills) {
        // Without a provider the skill's own default decides the switch position.
        const bool on = provider ? provider->isEnabled(skill.id) : skill.defaultEnabled;
        m_tiles.append(new SkillTile(skill, on, [self, skill](bool value) {
            if (self)
                spawn(self->toggleSkill(skill, value), QStringLiteral("RecipeAndSkillSheet.toggle"));
        }));
    }
    m_skillsCard = new SkillsCard(m_tiles);
    m_skillsCard->setObjectName(QStringLiteral("skillsCard"));
    column->insertWidget(1, m_skillsCard);
}

void RecipeAndSkillSheet::chooseRecipe(const Recipe& recipe)
{
    // The type matters: show accepts only a string and takes it for a recipe id.
    WNavigatorUtils::safePop(this, QVariant(recipe.id));
}

QCoro::Task<void> RecipeAndSkillSheet::toggleSkill(SkillDef skill, bool on)
{
    QPointer<RecipeAndSkillSheet> self(this);
    // Switching off needs no permission and takes effect without waiting.
    if (!on) {
        if (SkillProvider* provider = SkillProvider::find())
            provider->setEnabled(skill.id, false);
        co_return;
    }
    // Enabling may have to wait for an answer about permission, and the provider is left unchanged
    // until then.
    QCoro::Task<bool> gating = SkillPermissionHelper::ensureForEnablingSkill(this, skill);
    const bool allowed = co_await std::move(gating);
    // A refusal ends here, and so does a sheet that was closed or hidden during the wait, even if
    // permission was granted.
    if (!allowed || !self || !self->isVisible())
        co_return;
    // The provider is looked up after the wait instead of being held across it, as it could have
    // gone by then. Its changed signal brings the rows up to date.
    if (SkillProvider* provider = SkillProvider::find())
        provider->setEnabled(skill.id, true);
}
