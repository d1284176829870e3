/*
 * Builds the two floating controls of the home page: the New button and the action bar of
 * selection mode. The New button reads the pinned features and the recorder link, reduces them to
 * a list of ids, and replaces its whole content whenever one of the observed providers changes. An
 * empty list gives the plain button, any other the row of icons. In both controls the feature or
 * action id doubles as the widget's object name, which is how the lookups find an item.
 */
#include "shell/home/floating_btn.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/feature_list_data.h"
#include "data/extensions/user_provider_extension.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_i18n.h"
#include "shell/home/home_show_now.h"
#include "shell/startup/settings_provider.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

namespace {

// Layout margins take whole pixels, so scaled sizes are rounded to the nearest one: 13.6 gives 14,
// where a plain cast would give 13.
int floatingPx(double value)
{
    return int(std::lround(value));
}

// The icon asset of a feature id; "svgs/common/add.svg" for "add" and unknown ids.
QString floatingIconOf(const QString& id)
{
    static const QString add = QStringLiteral("svgs/common/add.svg");
    if (id == QLatin1String("add"))
        return add;
    const nlohmann::ordered_json& map = FeatureListData::instance().idToItem();
    const auto entry = map.find(id.toStdString());
    // An entry that isn't an object, or has no text icon, is treated like an unknown id and gets
    // the add icon.
    if (entry == map.end() || !entry->is_object())
        return add;
    const auto icon = entry->find("icon");
    return icon != entry->end() && icon->is_string() ? QString::fromStdString(icon->get<std::string>()) : add;
}

// One pinned item: its icon, with a hairline on its right unless it is the last.
class FloatingPinnedItem : public QWidget {
public:
    FloatingPinnedItem(const QString& id, bool divider, std::function<void()> onTap)
        : m_divider(divider)
        , m_onTap(std::move(onTap))
    {
        // FloatingBtn::item finds the widget by this name.
        setObjectName(id);
        const WColor color = myColorTheme().neutral9;
        // Kept for paintEvent, which draws the divider in a faint version of the icon's colour.
        m_color = color;
        auto* icon = new WContainer({
            .child = new WImage({ .source = floatingIconOf(id), .width = 18_w, .height = 18_w, .color = color }),
            .size = 20_w,
            .center = true,
        });
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(floatingPx(18_w), floatingPx(14_h), floatingPx(18_w), floatingPx(14_h));
        layout->addWidget(icon);
        // Takes every button's press and release, so a click never reaches the bar below.
        WTapTracker::attachButton(this, [this] {
            if (m_onTap)
                m_onTap();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_divider)
            return;
        QPainter painter(this);
        // At least one pixel wide, so the line stays visible when the scale shrinks it: a scaled
        // width of 0.7 is drawn as 1.
        const double line = std::max(1.0, 1_w);
        painter.fillRect(QRectF(width() - line, 0, line, height()), m_color.withOpacity(0.2).toQColor());
    }

private:
    bool m_divider;
    WColor m_color;
    std::function<void()> m_onTap;
};

} // namespace

bool FloatingBtn::linkedRecorder()
{
    const WUserProvider* users = WUserProvider::find();
    // The user is read only when both the holder and its user exist; otherwise the extension gets
    // false and no link id.
    const bool loaded = users && users->user();
    return UserProviderExtension::linkedRecorder(loaded, loaded ? users->user()->linkUid : std::nullopt);
}

// The recorder is filtered out before the list is cut to two, so a hidden recorder takes no place.
// Pinned "recorder", "a", "b" gives "a", "b", "add" without a link, and "recorder", "a", "add"
// with one.
QStringList FloatingBtn::shownIds(const QStringList& pinned, bool linkedRecorder)
{
    QStringList ids;
    for (const QString& id : pinned) {
        if (id == QLatin1String("recorder") && !linkedRecorder)
            continue;
        ids.append(id);
    }
    // Returns before "add" is appended, because an empty list is what selects the plain button.
    if (ids.isEmpty())
        return {};
    ids = ids.mid(0, 2);
    ids.append(QStringLiteral("add"));
    return ids;
}

FloatingBtn::FloatingBtn(std::function<void(const QString& id)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each provider is looked up once, here; one that doesn't exist yet is not observed later.
    if (auto* settings = SettingsProvider::find())
        connect(settings, &SettingsProvider::changed, this, &FloatingBtn::rebuild);
    if (auto* users = WUserProvider::find())
        connect(users, &WUserProvider::changed, this, &FloatingBtn::rebuild);
    if (auto* config = WConfigProvider::find())
        connect(config, &WConfigProvider::changed, this, &FloatingBtn::rebuild);
    // Comes after the layout is created, since rebuild adds the content to it.
    rebuild();
}

void FloatingBtn::rebuild()
{
    const SettingsProvider* settings = SettingsProvider::find();
    m_ids = shownIds(settings ? settings->pinnedFeatures() : QStringList(), linkedRecorder());
    // The old content may be the sender of the tap that led here, so it is hidden at once but
    // deleted only when control is back in the event loop.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = m_ids.isEmpty() ? buildStatic() : buildPinned();
    layout()->addWidget(m_content);
    homeShowAddedNow(layout());
}

// The search starts at the current content, not at this widget, because replaced content can still
// be a child awaiting deletion and carry the same names. The plain button is itself the item
// "add", so the content's own name is tested first; an unknown id gives null.
QWidget* FloatingBtn::item(const QString& id) const
{
    if (!m_content)
        return nullptr;
    return m_content->objectName() == id ? m_content : m_content->findChild<QWidget*>(id);
}

QWidget* FloatingBtn::buildStatic()
{
    const WColor ink = myColorTheme().neutral9;
    auto* row = WRow::center(
        { new WIcon(QStringLiteral("plus"), 20_w, ink),
            new WText(wTr(Msg::homeNewNote), { .style = myTextTheme().buttonLarge.copyWith({ .color = ink }) }) },
        { .mainAxisSize = WMainAxisSize::min, .gap = 4_w });
    TButton::Params params {
        .type = TButtonTypes::largeSolidButton,
        .child = row,
        .onTap = [this] { m_onTap(QStringLiteral("add")); },
        .padding = QMarginsF(28_w, 14_h, 32_w, 14_h),
    };
    const WConfigProvider* config = WConfigProvider::find();
    if (config && config->useIos26Widgets()) {
        // No glass material on this desktop: the prominent button keeps its tint and pill shape.
        params.backgroundColor = theming(WColor(0xFF000000), WColor(0xFFFFFFFF));
        params.radius = 999;
    }
    auto* button = new TButton(params);
    button->setObjectName(QStringLiteral("add"));
    return button;
}

QWidget* FloatingBtn::buildPinned()
{
    QList<QWidget*> items;
    for (qsizetype i = 0; i < m_ids.size(); ++i) {
        const QString id = m_ids[i];
        // The divider goes to all but the last item: with three ids, indexes 0 and 1 have one. The
        // id is captured by value, as m_ids may be replaced while the item still exists.
        items.append(new FloatingPinnedItem(id, i + 1 < m_ids.size(), [this, id] { m_onTap(id); }));
    }
    // The button has no tap handler of its own, since each item reports its own id. It pads only
    // the sides because the items bring their vertical margins, which keeps those inside the tap
    // areas.
    return new TButton({
        .type = TButtonTypes::largeSolidButton,
        .child = WRow::center(items, { .mainAxisSize = WMainAxisSize::min }),
        .padding = QMarginsF(10_w, 0, 10_w, 0),
    });
}

// The order here is the order in the bar, and the ids are what the tap callback receives. The two
// numbers are the icon size and the raise, so only merge, with 24 and 2.5, differs from the rest.
QList<FloatingActionBtn::Action> FloatingActionBtn::actions()
{
    return {
        { QStringLiteral("close"), QStringLiteral("xmark.circle.fill"), Msg::commonCancel, 20, 0 },
        { QStringLiteral("merge"), QStringLiteral("arrow.triangle.merge"), Msg::commonMerge, 24, 2.5 },
        { QStringLiteral("folder"), QStringLiteral("folder"), Msg::commonMove, 20, 0 },
        { QStringLiteral("delete"), QStringLiteral("trash"), Msg::commonDelete, 20, 0 },
    };
}

FloatingActionBtn::FloatingActionBtn(std::function<void(const QString& id)> onAction, QWidget* parent)
    : QWidget(parent)
{
    const WColor ink = theming(WColor(0xFFFFFFFF), WColor(0xFF000000));
    QList<QWidget*> entries;
    const QList<Action> all = actions();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Action& action = all[i];
        // The sizes come from the action at run time, so they are scaled through WScreenUtil and
        // not with the literal suffixes. The raise is bottom padding, which pushes the icon up
        // from its label.
        auto* icon = new WContainer({ .child = new WIcon(action.icon, WScreenUtil::instance().w(action.iconSize), ink),
            .padding = QMarginsF(18_w, 0, 18_w, WScreenUtil::instance().h(action.raise)) });
        auto* label = new WText(wTr(action.label), { .style = myTextTheme().buttonSmall.copyWith({ .color = ink }) });
        // The callback and the id are copied into the handler, because the action list is a local
        // that ends with the constructor.
        auto* entry = new WContainer({
            .child = WColumn::center({ icon, label }, { .mainAxisSize = WMainAxisSize::min, .gap = 3_h }),
            .onTap = [onAction, id = action.id] { onAction(id); },
        });
        entry->setObjectName(action.id);
        entries.append(entry);
        // Separators stand only between entries, so the four actions get three.
        if (i + 1 < all.size()) {
            auto* separator = new WContainer(
                { .width = 1_w, .height = 20_h, .color = WColor(0xFFFFFFFF).withOpacity(0.2) });
            entries.append(separator);
        }
    }
    auto* pill = new WContainer({
        .child = WRow::center(entries, { .mainAxisSize = WMainAxisSize::min }),
        .radius = 999,
        .gradient = myGradient().primary,
        .boxShadow = WShadowList { WBoxShadow { .color = WColor(0x0C000000), .offset = QPointF(), .blurRadius = 20 },
            WBoxShadow { .color = WColor(0x0A000000), .offset = QPointF(0, 4), .blurRadius = 10 } },
        .padding = QMarginsF(14_w, 14_w, 14_w, 14_w),
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pill);
}

// Searches all descendants, since the entries sit inside the pill; an id without an entry gives
// null.
QWidget* FloatingActionBtn::entry(const QString& id) const
{
    return findChild<QWidget*>(id);
}
