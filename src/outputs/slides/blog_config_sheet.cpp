/*
 * Builds the sheet that collects a blog post's style, word count and extra instruction in one
 * ordered JSON map. The map starts from defaults(), and each control writes its own key as the
 * user acts: the style cards through chooseFormat, the length row through chooseLength, the text
 * field through its document's change signal. Because the map is kept current this way, submit()
 * has nothing to gather: it turns the map into text and pops the sheet with it. show() opens the
 * sheet and gives its caller a map again, or nothing.
 */
#include "outputs/options_sheet.h"
#include "outputs/slides/blog_config_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/collapsed_text_field.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/sheets/config_sheet.h"

#include <QApplication>
#include <QColor>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

// Rounds to the nearest whole pixel, halves away from zero: 12.5 becomes 13, where a plain cast
// would cut it to 12.
int blogSheetPx(double value)
{
    return int(std::lround(value));
}

// Reads through find, so a missing key is not added to the map. A missing key or a value that is
// not a string gives a null QString instead of an exception.
QString blogSheetText(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// The ids here must also occur in styles() and wordCounts(), since the constructor preselects a
// card and a length by them. The map keeps insertion order, so its text lists format, length,
// input.
BlogConfigSheet::Options BlogConfigSheet::defaults()
{
    Json map = Json::object();
    map["format"] = "professional";
    map["length"] = "short";
    map["input"] = "";
    return map;
}

// Texts and icon colour are looked up on each call, so a list kept by a caller does not follow a
// later change of language or theme.
QList<QVariantMap> BlogConfigSheet::styles()
{
    struct Style {
        const char* id;
        QLatin1StringView title;
        QLatin1StringView description;
    };
    const Style all[] = {
        { "professional", Msg::sheetBlogFormatProfessional, Msg::sheetBlogFormatProfessionalDesc },
        { "witty", Msg::sheetBlogFormatWitty, Msg::sheetBlogFormatWittyDesc },
        { "academic", Msg::sheetBlogFormatAcademic, Msg::sheetBlogFormatAcademicDesc },
        { "storytelling", Msg::sheetBlogFormatStorytelling, Msg::sheetBlogFormatStorytellingDesc },
    };
    QList<QVariantMap> list;
    for (const Style& style : all) {
        const QString id = QString::fromLatin1(style.id);
        // The id also names the icon file: "witty" gives svgs/blog/witty.svg, so a new style needs
        // an SVG of the same name.
        list.append({ { QStringLiteral("id"), id },
            { QStringLiteral("icon"), QStringLiteral("svgs/blog/%1.svg").arg(id) },
            { QStringLiteral("iconColor"), QVariant::fromValue(myColorTheme().icon.toQColor()) },
            { QStringLiteral("title"), wTr(style.title) },
            { QStringLiteral("description"), wTr(style.description) } });
    }
    return list;
}

QList<WOptionItem> BlogConfigSheet::wordCounts()
{
    struct Count {
        const char* id;
        QLatin1StringView label;
        qint64 words;
    };
    // The number only feeds the description below; what ends up in the options map is the id.
    const Count all[] = {
        { "short", Msg::dataLengthShortName, 500 },
        { "medium", Msg::dataLengthMediumName, 1200 },
        { "long", Msg::dataLengthLongName, 2500 },
    };
    QList<WOptionItem> list;
    for (const Count& count : all) {
        WOptionItem item;
        item.id = QString::fromLatin1(count.id);
        item.name = wTr(count.label);
        item.description = wTrCount(Msg::sheetSlideConfigXWords, count.words);
        list.append(item);
    }
    return list;
}

BlogConfigSheet::BlogConfigSheet(QWidget* parent)
    : QWidget(parent)
    , m_data(defaults())
{
    // The document belongs to the sheet rather than to the text field, so the sheet can read the
    // instruction directly.
    m_document = new QTextDocument(this);
    // Runs on every edit. Only the stored copy is trimmed; the text in the field keeps its spaces,
    // so typing is not disturbed.
    connect(m_document, &QTextDocument::contentsChanged, this,
        [this] { m_data["input"] = m_document->toPlainText().trimmed().toStdString(); });
    m_scroll = new WScrollController(this);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(blogSheetPx(16_h));

    // The control callbacks hold this guarded pointer and do nothing once the sheet is gone.
    QPointer<BlogConfigSheet> self(this);
    // The selection is read from the map, not written out again, so the highlighted card and the
    // value to be sent start out equal.
    m_styles = new ConfigSheetStyle({ .styles = styles(),
        .selectedId = blogSheetText(m_data, "format"),
        .onChanged =
            [self](const QString& id) {
                if (self)
                    self->chooseFormat(id);
            } });
    m_styles->setObjectName(QStringLiteral("styles"));
    auto* styleSection = new ConfigSheetSection(wTr(Msg::sheetConfigStyle) + QStringLiteral("*"), m_styles);
    styleSection->setObjectName(QStringLiteral("section:format"));
    column->addWidget(styleSection);

    m_lengths = new ConfigSheetHorizontalOptions({ .selectedId = blogSheetText(m_data, "length"),
        .options = wordCounts(),
        .onChanged =
            [self](const QString& id) {
                if (self)
                    self->chooseLength(id);
            } });
    m_lengths->setObjectName(QStringLiteral("lengths"));
    auto* lengthSection
        = new ConfigSheetSection(wTr(Msg::sheetSlideConfigWordCount) + QStringLiteral("*"), m_lengths);
    lengthSection->setObjectName(QStringLiteral("section:length"));
    column->addWidget(lengthSection);

    m_instruction = new CollapsedTextField({
        .instructionVisible = false,
        .controller = m_document,
        .label = wTr(Msg::detailsPreferenceCustomizeInstruction),
        .placeholderBuilder =
            [] {
                return new CollapsedTextFieldPlaceholder(wTr(Msg::sheetPodcastConfigExample),
                    { wTr(Msg::sheetPodcastConfigExample1), wTr(Msg::sheetPodcastConfigExample2) });
            },
    });
    m_instruction->setObjectName(QStringLiteral("instruction"));
    auto* instructionSection = new ConfigSheetSection(wTr(Msg::detailsPreferenceInstruction), m_instruction);
    instructionSection->setObjectName(QStringLiteral("section:input"));
    column->addWidget(instructionSection);
    column->addStretch(1);

    m_frame = new ConfigSheetLayout({
        .title = wTr(Msg::sheetBlogTitle),
        .child = body,
        .scrollController = m_scroll,
        .scrollable = true,
        .onGenerate =
            [self] {
                if (self)
                    self->submit();
            },
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // The signal covers the whole application and reports null when no widget has focus, so
    // everything but the instruction's own field is filtered out here.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !m_instruction || now != m_instruction->field())
            return;
        QPointer<BlogConfigSheet> guard(this);
        // Waits 16 + 620 = 636 ms, then checks the focus again, so a user who has already moved on
        // is not scrolled away. The extent is read when the timer fires, and the end of the scroll
        // range is the target because the instruction is the last section.
        WUiClock::instance().singleShot(16 + kFocusScrollDelayMs, this, [guard] {
            if (guard && guard->m_instruction->field() && guard->m_instruction->field()->hasFocus())
                guard->m_scroll->animateTo(guard->m_scroll->maxExtent(), kFocusScrollMs);
        });
    });
}

// Updates the map and the highlighted card together. The id is stored as given, without a check
// against styles().
void BlogConfigSheet::chooseFormat(const QString& id)
{
    m_data["format"] = id.toStdString();
    m_styles->setSelectedId(id);
}

void BlogConfigSheet::chooseLength(const QString& id)
{
    m_data["length"] = id.toStdString();
    m_lengths->setSelectedId(id);
}

// Pops with the map as JSON text; an untouched sheet gives
// {"format":"professional","length":"short","input":""}.
void BlogConfigSheet::submit()
{
    WNavigatorUtils::safePop(this, QVariant(QString::fromStdString(m_data.dump())));
}

QCoro::Task<std::optional<BlogConfigSheet::Options>> BlogConfigSheet::show(QWidget* context)
{
    QCoro::Task<std::optional<Options>> closing = showOptionsSheet(context, new BlogConfigSheet);
    co_return co_await std::move(closing);
}
