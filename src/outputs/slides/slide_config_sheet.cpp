/*
 * Builds the sheet that configures a slide deck or an infographic and keeps the choices in one
 * ordered JSON map, m_data. The constructor fills the map from defaults, lays out a banner, the
 * selectors and an instruction field, and ties the field's document to the map's "input" key. A
 * tap on a selector runs choose, which awaits an options sheet, stores the answer and has
 * rebuildSelects redraw the labels from the map. After the first show, measure reads the room left
 * between two markers and buildInstruction remakes the field to fit. submit closes the sheet with
 * the map as JSON text.
 */
#include "outputs/options_sheet.h"
#include "outputs/slides/slide_config_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "outputs/slides/slide_example_pages.h"
#include "outputs/slides/slide_static_store.h"
#include "shell/utils/page_sheets.h"
#include "ui_kit/controls/collapsed_text_field.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/sheets/config_sheet.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

// Rounds a scaled length to whole pixels, halves away from zero: 12.5 becomes 13.
int slideConfigPx(double value)
{
    return int(std::lround(value));
}

WOptionItem slideConfigOption(const QString& id, const QString& name)
{
    WOptionItem item;
    item.id = id;
    item.name = name;
    return item;
}

// Plain ascending order of the translated labels (code units, no collation).
void slideConfigSort(QList<WOptionItem>& options)
{
    // Compares by code unit, so "Zeta" comes before "alpha". The stable sort leaves options with
    // equal labels in the order they were listed.
    std::stable_sort(options.begin(), options.end(),
        [](const WOptionItem& a, const WOptionItem& b) { return QString::compare(a.name, b.name) < 0; });
}

// The locale held by WI18n decides when there is one; WLocaleUtils is asked only when none is set.
bool slideConfigEnglish()
{
    if (const std::optional<WLocale> locale = WI18n::instance().locale())
        return locale->canonicalLanguageCode() == QLatin1String("en");
    return WLocaleUtils::instance().isX(QStringLiteral("en"));
}

// "sheet.slide_config.x_slides" with a range: the counted form of its upper end, the range shown.
QString slideConfigRangeLabel(const QString& range)
{
    // The last piece after the dash picks the plural form: "10-12" gives 12, so a translation
    // reading "12 slides" becomes "10-12 slides". The translated text has to show the number in
    // the plain digits QString::number writes, or the replacement finds nothing and the upper end
    // alone stays visible.
    const qint64 upper = range.section(QLatin1Char('-'), -1).toLongLong();
    QString text = wTrCount(Msg::sheetSlideConfigXSlides, upper);
    text.replace(QString::number(upper), range);
    return text;
}

// Reads a map value as the text of an option id. Numbers are turned into digits because "count" is
// stored as a number while its option ids are strings: 5 matches "5". A missing key, null or any
// other type gives an empty string, for which currentOf falls back to the first option.
QString slideConfigText(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end())
        return QString();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    return QString();
}

// One page-count choice. The id is stored as "count" and also serves, as text, as the option id;
// length is stored beside it as "length"; range appears only in the label. Options, labels and
// lengthOfCount all read the table below, so a new row reaches the three together.
struct SlidePageCount {
    int id;
    const char* length;
    const char* range;
};
constexpr SlidePageCount kSlidePageCounts[] = { { 5, "short", "4-6" }, { 8, "medium", "7-8" }, { 10, "long", "10-12" } };

} // namespace

// The values for theme, count, format, orientation and density should be ids that options() lists.
// With another value currentOf would show the first option while the map kept the stored one.
// Count 5 goes with "short", as in kSlidePageCounts; the infographic's count of 1 is in no row,
// which goes unnoticed because that kind has no page-count selector. The ordered map keeps this
// insertion order when submit dumps it.
SlideConfigSheet::Options SlideConfigSheet::defaults(bool isInfographic)
{
    Json map = Json::object();
    map["type"] = isInfographic ? 4 : 1;
    map["count"] = isInfographic ? 1 : 5;
    map["length"] = "short";
    map["density"] = "standard";
    map["theme"] = "minimalist";
    map["format"] = "brief";
    map["input"] = "";
    map["orientation"] = "vertical";
    return map;
}

// Builds the list afresh on each call, so the labels follow the language in force at that moment.
// The ids go into the map and must stay the same in every language; only the names are translated.
QList<WOptionItem> SlideConfigSheet::options(Section section)
{
    QList<WOptionItem> list;
    switch (section) {
    case Section::theme:
        list = { slideConfigOption("minimalist", wTr(Msg::sheetSlideConfigThemeMinimalist)),
            slideConfigOption("mckinsy", wTr(Msg::sheetSlideConfigThemeMckinsy)),
            slideConfigOption("warmth", wTr(Msg::sheetSlideConfigThemeWarmth)),
            slideConfigOption("morden", wTr(Msg::sheetSlideConfigThemeMorden)) };
        // English keeps the listed order and other languages sort by label, so the first option,
        // which currentOf uses as its fallback, can differ between languages.
        if (!slideConfigEnglish())
            slideConfigSort(list);
        break;
    case Section::pageCount:
        // Stays in table order, from few pages to many. Sorting the labels as text would put
        // "10-12" ahead of "4-6".
        for (const SlidePageCount& count : kSlidePageCounts)
            list.append(slideConfigOption(QString::number(count.id), slideConfigRangeLabel(count.range)));
        break;
    case Section::format:
        list = { slideConfigOption("brief", wTr(Msg::sheetSlideConfigFormatBrief)),
            slideConfigOption("instructional", wTr(Msg::sheetSlideConfigFormatInstructional)),
            slideConfigOption("data_driven", wTr(Msg::sheetSlideConfigFormatDataDriven)),
            slideConfigOption("narrative", wTr(Msg::sheetSlideConfigFormatNarrative)) };
        slideConfigSort(list);
        break;
    case Section::ratio:
        list = { slideConfigOption("square", wTr(Msg::sheetSlideConfigOrientationSquare)),
            slideConfigOption("vertical", wTr(Msg::sheetSlideConfigOrientationVertical)),
            slideConfigOption("horizontal", wTr(Msg::sheetSlideConfigOrientationHorizontal)) };
        slideConfigSort(list);
        break;
    case Section::density:
        list = { slideConfigOption("concise", wTr(Msg::sheetSlideConfigDensityConcise)),
            slideConfigOption("standard", wTr(Msg::sheetSlideConfigDensityStandard)),
            slideConfigOption("detailed", wTr(Msg::sheetSlideConfigDensityDetailed)) };
        // Left unsorted, so the choices run from the least detail to the most in every language.
        break;
    }
    return list;
}

const char* SlideConfigSheet::keyOf(Section section)
{
    switch (section) {
    case Section::theme:
        return "theme";
    case Section::pageCount:
        return "count";
    case Section::format:
        return "format";
    case Section::ratio:
        return "orientation";
    case Section::density:
        return "density";
    }
    // Reached only by a value outside the enum. The empty string still gives callers a valid key
    // pointer to look up or print.
    return "";
}

QString SlideConfigSheet::sectionTitle(Section section)
{
    switch (section) {
    case Section::theme:
        return wTr(Msg::sheetSlideConfigTheme);
    case Section::pageCount:
        return wTr(Msg::sheetSlideConfigPageCount);
    case Section::format:
        return wTr(Msg::sheetSlideConfigFormat);
    case Section::ratio:
        return wTr(Msg::sheetSlideConfigRatio);
    case Section::density:
        return wTr(Msg::sheetSlideConfigDensity);
    }
    return QString();
}

// The first match wins if an id occurs twice. An empty list gives a default-constructed item, so
// callers need no check before reading its name or id.
WOptionItem SlideConfigSheet::currentOf(const QList<WOptionItem>& options, const QString& value)
{
    for (const WOptionItem& option : options)
        if (option.id == value)
            return option;
    return options.isEmpty() ? WOptionItem() : options.first();
}

// Compares the ids as text, so "10" gives "long" and "010" gives nothing. choose stores a missing
// length as JSON null.
std::optional<QString> SlideConfigSheet::lengthOfCount(const QString& id)
{
    for (const SlidePageCount& count : kSlidePageCounts)
        if (QString::number(count.id) == id)
            return QString::fromLatin1(count.length);
    return std::nullopt;
}

// Takes the fixed parts, 94 scaled units, and one title line off the measured height. At a scale
// of 1 with the fallback style values the line is 1.3 * 16 = 20.8, so 300 leaves 185.2. A small
// area can give a tiny or negative result, 150 leaving 35.2, which is why buildInstruction applies
// a lower bound.
double SlideConfigSheet::fieldHeightFor(double measured)
{
    const WTextStyle& style = myTextTheme().titleLargeHighlight();
    const double line = style.height.value_or(1.3) * style.fontSize.value_or(16);
    return measured - (72 + 16 + 6) * WScreenUtil::instance().h(1) - line;
}

SlideConfigSheet::SlideConfigSheet(bool isInfographic, QWidget* parent)
    : QWidget(parent)
    , m_isInfographic(isInfographic)
    , m_data(defaults(isInfographic))
{
    // The document belongs to the sheet and not to the field, so the typed text survives when
    // buildInstruction replaces the field.
    m_document = new QTextDocument(this);
    // Keeps the map current on each edit, so submit needn't read the field. The trimming touches
    // the stored copy alone; the document keeps the spaces being typed.
    connect(m_document, &QTextDocument::contentsChanged, this,
        [this] { m_data["input"] = m_document->toPlainText().trimmed().toStdString(); });
    m_scroll = new WScrollController(this);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The banner opens the product's examples.
    const QString image = QString::fromLatin1(SlideStaticStore::kPresentation)
        + (isInfographic ? QStringLiteral("banner.png") : QStringLiteral("banner2.png"));
    auto* bannerRow = new QWidget;
    auto* bannerLayout = new QHBoxLayout(bannerRow);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    bannerLayout->setSpacing(slideConfigPx(12_w));
    auto* picture = new WImage({ .source = SlideStaticStore::url(image),
        .width = 72_w,
        .height = 48_w,
        .fit = WBoxFit::cover });
    picture->setObjectName(QStringLiteral("bannerImage"));
    bannerLayout->addWidget(picture);
    auto* desc = new WText(wTr(isInfographic ? Msg::sheetSlideConfigBannerDesc : Msg::sheetSlideConfigBannerDesc2),
        { .style = myTextTheme().mainbodyMedium, .maxLines = 2, .overflow = WTextOverflow::ellipsis });
    desc->setObjectName(QStringLiteral("bannerText"));
    bannerLayout->addWidget(desc, 1);
    WTextStyle pillStyle = myTextTheme().mainbodyMedium;
    pillStyle.fontSize = 12;
    pillStyle.color = myColorTheme().primary;
    auto* pill = new WContainer({ .child = new WText(wTr(Msg::commonExample), { .style = pillStyle }),
        .radius = 99,
        .color = myColorTheme().primary.withOpacity(0.12),
        .padding = QMarginsF(10_w, 4_h, 10_w, 4_h) });
    pill->setObjectName(QStringLiteral("bannerPill"));
    bannerLayout->addWidget(pill, 0, Qt::AlignVCenter);
    // The callbacks given to child widgets and the delayed work check this guarded pointer, which
    // turns null once the sheet is destroyed.
    QPointer<SlideConfigSheet> self(this);
    m_banner = new WContainer({ .child = bannerRow,
        .onTap =
            [self] {
                if (!self)
                    return;
                // The casts give both branches one type; pointers to two sibling classes have no
                // common type in a conditional expression.
                QWidget* page = self->m_isInfographic ? static_cast<QWidget*>(new InfographicExamplePage)
                                                      : static_cast<QWidget*>(new SlideExamplePage);
                spawn(WNavigatorUtils::push(self, page), QStringLiteral("SlideConfigSheet.example"));
            },
        .radius = 12_r,
        .color = theming(WColors::white, myColorTheme().neutral1.withOpacity(0.08)),
        .padding = QMarginsF(10_w, 10_h, 10_w, 10_h) });
    m_banner->setObjectName(QStringLiteral("banner"));
    column->addWidget(m_banner);

    // Gives each section a permanent holder and an empty slot in m_selects. rebuildSelects later
    // swaps the selector inside the holder, leaving the title and the column's layout alone. Both
    // lists follow the order of sections(), which select() relies on to find an index.
    for (const Section section : sections()) {
        column->addSpacing(slideConfigPx(16_h));
        auto* holder = new QWidget;
        new QVBoxLayout(holder);
        holder->layout()->setContentsMargins(0, 0, 0, 0);
        m_selectHosts.append(holder);
        m_selects.append(nullptr);
        auto* titled = new ConfigSheetSection(sectionTitle(section), holder);
        titled->setObjectName(QStringLiteral("section:") + QString::fromLatin1(keyOf(section)));
        column->addWidget(titled);
    }
    // Needs the holders and slots from the loop above, since it writes to them by index.
    rebuildSelects();

    column->addSpacing(slideConfigPx(16_h));
    // The two zero-height markers bracket the instruction area. They take no room themselves, and
    // the distance between them is what measure reads.
    m_topMarker = new QWidget;
    m_topMarker->setObjectName(QStringLiteral("instructionTop"));
    m_topMarker->setFixedHeight(0);
    column->addWidget(m_topMarker);
    m_instructionHost = new QWidget;
    new QVBoxLayout(m_instructionHost);
    m_instructionHost->layout()->setContentsMargins(0, 0, 0, 0);
    m_instructionHost->setMinimumHeight(slideConfigPx(kStartInstructionHeight * WScreenUtil::instance().h(1)));
    // The only stretching item in the column, so it absorbs the height the other rows leave. That
    // leftover is the room measured later.
    column->addWidget(m_instructionHost, 1);
    m_bottomMarker = new QWidget;
    m_bottomMarker->setObjectName(QStringLiteral("instructionBottom"));
    m_bottomMarker->setFixedHeight(0);
    column->addWidget(m_bottomMarker);
    // First build: m_measured is still 0 and there is no earlier field, so the field starts
    // collapsed and without an explicit height.
    buildInstruction();

    m_frame = new ConfigSheetLayout({
        .title = wTr(isInfographic ? Msg::sheetSlideConfigThemeInfographic : Msg::sheetPublishSlideDeck),
        .child = body,
        .scrollController = m_scroll,
        .scrollable = true,
        .onGenerate =
            [self] {
                if (self)
                    self->submit();
            },
        .padding = QMarginsF(16_w, 0, 16_w, 120_h),
        .backgroundColor = theming<std::optional<WColor>>(std::nullopt, WColors::black),
        .btnText = wTr(Msg::commonContinue),
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // Listens to the whole application and looks up the current field at each change, so the
    // connection keeps working after buildInstruction has replaced the field. Having the sheet as
    // context ends it with the sheet.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_instruction && now == m_instruction->field())
            fieldFocused();
    });
}

// Decides which selectors exist and in what order. It depends only on m_isInfographic, which the
// constructor sets, so the indexes into m_selectHosts and m_selects stay valid for the sheet's
// life.
QList<SlideConfigSheet::Section> SlideConfigSheet::sections() const
{
    if (m_isInfographic)
        return { Section::ratio, Section::density };
    return { Section::theme, Section::pageCount, Section::format };
}

WOptionItem SlideConfigSheet::current(Section section) const
{
    return currentOf(options(section), slideConfigText(m_data, keyOf(section)));
}

WOptionSelect* SlideConfigSheet::select(Section section) const
{
    // A section the current kind doesn't show has index -1 and gives null, for example theme on an
    // infographic sheet.
    const int index = int(sections().indexOf(section));
    return index < 0 ? nullptr : m_selects.value(index);
}

// Makes new selectors instead of relabelling the old ones, so a pointer got from select()
// shouldn't be kept across a choice. The label comes from the map through current(), which means
// m_data has to be updated before the call.
void SlideConfigSheet::rebuildSelects()
{
    const QList<Section> shown = sections();
    QPointer<SlideConfigSheet> self(this);
    for (int i = 0; i < shown.size(); ++i) {
        const Section section = shown.at(i);
        const bool downOnly = section == Section::theme || section == Section::pageCount;
        auto* select = new WOptionSelect(
            current(section).name,
            [self, section] {
                if (self)
                    spawn(self->choose(section), QStringLiteral("SlideConfigSheet.choose"));
            },
            downOnly ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up.chevron.down"));
        select->setObjectName(QStringLiteral("select:") + QString::fromLatin1(keyOf(section)));
        m_selects[i] = select;
        WLayoutItems::replace(m_selectHosts.at(i), select);
    }
}

// Runs once from the constructor and again from measure. The second run passes on the old field's
// expanded state and the shared document, so someone who has already opened the field or typed in
// it loses neither.
void SlideConfigSheet::buildInstruction()
{
    const bool expanded = m_instruction && m_instruction->isExpanded();
    const bool infographic = m_isInfographic;
    CollapsedTextField::Params params {
        .instructionVisible = expanded,
        .controller = m_document,
        .placeholderBuilder =
            [infographic] {
                if (infographic)
                    return new CollapsedTextFieldPlaceholder(wTr(Msg::sheetSlideConfigImageExampleTitle),
                        { wTr(Msg::sheetSlideConfigImageExample1), wTr(Msg::sheetSlideConfigImageExample2),
                            wTr(Msg::sheetSlideConfigImageExample3), wTr(Msg::sheetSlideConfigImageExample4),
                            wTr(Msg::sheetSlideConfigImageExample5) });
                return new CollapsedTextFieldPlaceholder(std::nullopt,
                    { wTr(Msg::sheetSlideConfigExample1), wTr(Msg::sheetSlideConfigExample2),
                        wTr(Msg::sheetSlideConfigExample3) });
            },
    };
    // A short window leaves little room: the field keeps room for the examples all the same.
    if (m_measured > 0)
        params.height = std::max(fieldHeightFor(m_measured), kMinFieldHeight * WScreenUtil::instance().h(1));
    params.label = wTr(Msg::detailsPreferenceCustomizeInstruction);
    m_instruction = new CollapsedTextField(params);
    m_instruction->setObjectName(QStringLiteral("instruction"));
    auto* section = new ConfigSheetSection(wTr(Msg::detailsPreferenceInstruction), m_instruction);
    section->setObjectName(QStringLiteral("section:input"));
    WLayoutItems::replace(m_instructionHost, section);
    // Collapsed, the line sits under its title; expanded, the field takes the measured room.
    m_instructionHost->layout()->setAlignment(section, Qt::AlignTop);
}

// Starts one measurement for the life of the sheet. The flag is set before the timer, so hiding
// and showing the sheet again doesn't queue another. The delay gives the layout time to settle
// first.
void SlideConfigSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_measureStarted)
        return;
    m_measureStarted = true;
    QPointer<SlideConfigSheet> self(this);
    WUiClock::instance().singleShot(kMeasureDelayMs, this, [self] {
        if (self && self->isVisible())
            self->measure();
    });
}

void SlideConfigSheet::measure()
{
    // A marker counts as visible only if its ancestors are too; positions from a hidden layout
    // would be meaningless.
    if (!m_topMarker->isVisible() || !m_bottomMarker->isVisible())
        return;
    // Both positions are mapped into the sheet's coordinates to be comparable. With the top marker
    // at 400 and the bottom one at 640, the area is 240 high.
    const int top = m_topMarker->mapTo(this, QPoint(0, 0)).y() + m_topMarker->height();
    const int bottom = m_bottomMarker->mapTo(this, QPoint(0, 0)).y();
    m_measured = std::max(0, bottom - top);
    m_instructionHost->setMinimumHeight(0);
    // Pins the area at the measured height, so the field built next can't push it taller.
    // m_measured has to be set before buildInstruction, which takes its height from it.
    m_instructionHost->setFixedHeight(int(m_measured));
    buildInstruction();
}

// Waits 636 ms, then scrolls close to the end. Focus is checked again after the wait, because the
// user may have moved on or the field may have been replaced meanwhile.
void SlideConfigSheet::fieldFocused()
{
    QPointer<SlideConfigSheet> self(this);
    WUiClock::instance().singleShot(16 + kFocusScrollDelayMs, this, [self] {
        if (!self || !self->m_instruction || !self->m_instruction->field()
            || !self->m_instruction->field()->hasFocus())
            return;
        // Stops 140 short of the end: an extent of 1000 scrolls to 860, and one of 100 is held at
        // 0.
        const double target = std::max(0.0, self->m_scroll->maxExtent() - kFocusScrollLift);
        self->m_scroll->animateTo(target, kFocusScrollMs);
    });
}

QCoro::Task<void> SlideConfigSheet::choose(Section section)
{
    QPointer<SlideConfigSheet> self(this);
    const WOptionItem now = current(section);
    QCoro::Task<std::optional<QString>> choosing
        = PageSheets::showOptionsSheet(this, options(section), now.id, sectionTitle(section), true);
    const std::optional<QString> chosen = co_await std::move(choosing);
    // The sheet may have been destroyed while the options were open, so the guard is tested before
    // any member is touched. A dismissed options sheet leaves the map as it was.
    if (!self || !chosen)
        co_return;
    // A page count changes two keys together: picking "8" stores the number 8 and the length
    // "medium". Storing it as a number keeps the type that defaults gives it.
    if (section == Section::pageCount) {
        m_data["count"] = chosen->toLongLong();
        const std::optional<QString> length = lengthOfCount(*chosen);
        m_data["length"] = length ? Json(length->toStdString()) : Json();
    } else {
        m_data[keyOf(section)] = chosen->toStdString();
    }
    rebuildSelects();
}

// Sends all the keys, changed or not, as one JSON string; the instruction text is already in the
// map.
void SlideConfigSheet::submit()
{
    WNavigatorUtils::safePop(this, QVariant(QString::fromStdString(m_data.dump())));
}

// The sheet is created without a parent and handed to showOptionsSheet, whose result is passed on
// unchanged, including the empty one.
QCoro::Task<std::optional<SlideConfigSheet::Options>> SlideConfigSheet::show(QWidget* context, bool isInfographic)
{
    QCoro::Task<std::optional<Options>> closing = showOptionsSheet(context, new SlideConfigSheet(isInfographic));
    co_return co_await std::move(closing);
}
