/*
 * Shows the answer preferences as rows and tags and reports each change to the caller. The sheet
 * edits its own copy, m_preference: a tap or a closed picker ends in handleChanged or
 * handleCitationChanged, which updates the copy, rebuilds the content and then calls onChanged. No
 * widget changes its own selected state; rebuild derives it all from the copy. The language and
 * custom length pickers are coroutines, so they must check that the sheet still exists after
 * waiting.
 */
#include "chat/preference/preference_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/language_data.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "shell/utils/page_sheets.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/sheets/title_sheet.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

int preferencePx(double value)
{
    // Rounds to the nearest pixel, where a plain cast would cut off: 10.6 gives 11, not 10.
    return int(std::lround(value));
}

// Lays its children out left to right, wrapping onto new rows.
class PreferenceWrap : public QWidget {
public:
    explicit PreferenceWrap(QList<QWidget*> children)
        : m_children(std::move(children))
    {
        // Parenting hands the children to this widget, which deletes them with itself; no layout
        // manages them, so arrange alone sets their geometry.
        for (QWidget* child : m_children)
            child->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag the enclosing layout would not ask for heightForWidth, and wrapped
        // rows could be cut off.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return QSize(400, arrange(400, false)); }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    // Measuring and placing share this one pass, so the height reported always fits the rows laid
    // out. With a gap of 8, a width of 200 and three children of 90 by 28, the second starts at 98
    // and ends at 188; the third would start at 196, so it wraps to y = 36 and the height is 64.
    // No children give 0.
    int arrange(int width, bool place) const
    {
        const int gap = preferencePx(WScreenUtil::instance().w(8));
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget* child : m_children) {
            const QSize size = child->sizeHint();
            // The x > 0 test keeps a child wider than the whole row at the start of its row
            // instead of leaving an empty row above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + gap;
                rowHeight = 0;
            }
            // An overlong child is cut to the row's width, but x still advances by its full size,
            // so the next child wraps.
            if (place)
                child->setGeometry(x, y, std::min(size.width(), std::max(width, 1)), size.height());
            x += size.width() + gap;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QList<QWidget*> m_children;
};

// A titled section: its title line and its content, 8 units apart.
QWidget* preferenceSection(const QString& title, QWidget* content)
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(preferencePx(WScreenUtil::instance().h(8)));
    column->addWidget(new WText(title,
        { .style = myTextTheme().mainbodySmallSemiBold.copyWith({ .color = myColorTheme().text.withOpacity(0.6) }) }));
    column->addWidget(content);
    return section;
}

// A full-width tappable row: `leading` then, at the trailing end, `trailing`.
QWidget* preferenceRow(QWidget* leading, QWidget* trailing, std::function<void()> onTap, const QString& name)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the leading widget all spare width, which pushes the trailing one to
    // the far end.
    row->addWidget(leading, 1, Qt::AlignVCenter);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
    auto* box = new WContainer({ .child = inner,
        .onTap = std::move(onTap),
        .height = screen.h(48),
        .radius = screen.r(12),
        .color = theming(myColorTheme().neutral9, myColorTheme().neutral7),
        .padding = QMarginsF(screen.w(16), 0, screen.w(16), 0),
        .pressedOpacity = 0.6 });
    box->setObjectName(name);
    return box;
}

} // namespace

PreferenceTag::PreferenceTag(
    const QString& text, bool selected, std::function<void()> onTap, std::optional<QString> icon, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_selected(selected)
    , m_icon(std::move(icon))
{
    // Set on the widget so that sizeHint measures the text in the same font paintEvent draws it
    // with.
    setFont(myTextTheme().mainbodySmall.toFont());
    setCursor(Qt::PointingHandCursor);
    // An icon that WIcon knows by name becomes a child view. Any other text, such as an emoji,
    // leaves m_iconView unset and is drawn by paintEvent.
    if (m_icon && WIcon::exists(*m_icon)) {
        const WColorTheme& colors = myColorTheme();
        m_iconView = new WIcon(
            *m_icon, WScreenUtil::instance().w(14), m_selected ? colors.primary : colors.text.withOpacity(0.7), this);
        // Lets presses on the icon reach the tag, which holds the tap handler.
        m_iconView->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    WTapTracker::attachOnRelease(this, std::move(onTap), QStringLiteral("PreferenceTag"), Qt::AllButtons);
}

void PreferenceTag::resizeEvent(QResizeEvent*)
{
    if (!m_iconView)
        return;
    const int size = preferencePx(WScreenUtil::instance().w(14));
    // Must agree with iconBox in paintEvent, which reserves the same place: 12 units from the
    // left, 14 units square, centred vertically.
    m_iconView->setGeometry(preferencePx(WScreenUtil::instance().w(12)), (height() - size) / 2, size, size);
}

QSize PreferenceTag::sizeHint() const
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const QFontMetrics metrics(font());
    // 24 units are the 12 of padding on both sides. An icon adds 14 plus a gap of 6, or 16 when
    // there is no text. At a scale of 1, a text 50 wide gives 74, with an icon 94, and an icon
    // alone 40. Changing these numbers means changing the offsets in paintEvent too.
    int width = metrics.horizontalAdvance(m_text) + preferencePx(screen.w(24));
    if (m_icon)
        width += preferencePx(screen.w(m_text.isEmpty() ? 16 : 20));
    return QSize(width, std::max(preferencePx(screen.h(28)), metrics.height() + 8));
}

void PreferenceTag::paintEvent(QPaintEvent*)
{
    const WColorTheme& colors = myColorTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side keeps the one-pixel outline fully inside the widget and on
    // pixel centres.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    painter.setPen(QPen((m_selected ? colors.primary : colors.text.withOpacity(0.15)).toQColor(), 1));
    painter.setBrush(m_selected ? colors.primary.withOpacity(0.1).toQColor() : QColor(Qt::transparent));
    painter.drawRoundedRect(box, radius, radius);
    const WScreenUtil& screen = WScreenUtil::instance();
    QRectF content = box.adjusted(screen.w(12), 0, -screen.w(12), 0);
    if (m_icon) {
        const double size = screen.w(14);
        const QRectF iconBox(content.left(), content.center().y() - size / 2, size, size);
        if (!m_iconView) {
            painter.setPen((m_selected ? colors.primary : colors.text).toQColor());
            // The box grows by 2 on each side because a glyph can be larger than the 14 units set
            // aside for it.
            painter.drawText(iconBox.adjusted(-2, -2, 2, 2), Qt::AlignCenter, *m_icon);
        }
        // Moves the text past the icon whether a child view or the painter shows it.
        content.setLeft(iconBox.right() + screen.w(6));
    }
    painter.setFont(font());
    painter.setPen((m_selected ? colors.primary : colors.text.withOpacity(0.8)).toQColor());
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

PreferenceSheet::PreferenceSheet(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    // A copy through the JSON form: the caller's record is never touched.
    , m_preference(PreferenceModel::fromJson(m_params.preference.toJson()))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* body = new QWidget;
    // Outlives the rebuilds: they swap the content widget inside this column, while the title
    // sheet around it stays.
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, preferencePx(screen.h(16)));
    m_sheet = new TitleSheet(body, wTr(Msg::detailsPreferenceOutputPreferences));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
    // Comes last because it inserts into m_column and reads m_preference.
    rebuild();
}

// Replaces the whole content with widgets built from m_preference, so that must be up to date
// before the call.
void PreferenceSheet::rebuild()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    if (m_content)
        m_content->deleteLater();
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(preferencePx(screen.h(20)));
    // These pointers refer to the old content. The citation row may not be built again, so it must
    // not keep pointing at a widget due for deletion.
    m_citationRow = nullptr;
    m_lengthTags.clear();
    m_instructionTags.clear();
    const WColorTheme& colors = myColorTheme();
    const WTextStyle rowStyle = myTextTheme().mainbodyMedium;
    const Preference& catalogue = Preference::instance();

    if (m_params.showCitation) {
        const bool on = m_preference.citation == true;
        auto* check = new WIcon(
            QStringLiteral("checkmark.circle.fill"), screen.w(22), on ? colors.primary : colors.text.withOpacity(0.2));
        check->setObjectName(on ? QStringLiteral("checkOn") : QStringLiteral("checkOff"));
        m_citationRow = preferenceRow(
            new WText(wTr(Msg::detailsPreferenceCiteSources), { .style = rowStyle }), check, [this] { tapCitation(); },
            QStringLiteral("citationRow"));
        column->addWidget(m_citationRow);
    }

    const std::optional<WOptionItem> language = catalogue.getLanguageOption(m_preference.language.value_or(QString()));
    // An id the catalogue does not know is shown under the default language's label; the stored
    // value is left alone.
    m_languageText = language ? language->name : wTr(Msg::languageDefaultLanguage);
    QPointer<PreferenceSheet> self(this);
    m_languageRow = preferenceRow(
        new WText(m_languageText, { .style = rowStyle, .maxLines = 1, .overflow = WTextOverflow::ellipsis }),
        new WIcon(QStringLiteral("chevron.up.chevron.down"), screen.w(16), colors.text.withOpacity(0.6)),
        [self] {
            if (self)
                spawn(self->openLanguages(), QStringLiteral("PreferenceSheet.language"));
        },
        QStringLiteral("languageRow"));
    column->addWidget(m_languageRow);

    // May be a custom length, in which case none of the standard tags below is marked. For "less
    // than 5 sentences" only the custom tag is selected; for "short" the standard tag is, and the
    // custom one shows just its icon.
    const std::optional<OptionModel> size = catalogue.getSizeOption(m_preference.length.value_or(QString()));
    QList<QWidget*> lengthViews;
    for (const OptionModel& option : catalogue.sizeOptions()) {
        auto* tag = new PreferenceTag(option.name.value_or(QString()), size && size->value == option.value,
            [this, option] { tapLength(option); });
        m_lengthTags.append(tag);
        lengthViews.append(tag);
    }
    const std::optional<OptionModel> custom = catalogue.getCustomSizeOption(m_preference.length.value_or(QString()));
    // The wheel outlives a rebuild of the sheet: the tag reaches the sheet by pointer.
    m_customTag = custom ? new PreferenceTag(custom->name.value_or(QString()), true,
                      [self] {
                          if (self)
                              spawn(self->openCustomLength(), QStringLiteral("PreferenceSheet.length"));
                      })
                         : new PreferenceTag(
                             QString(), false,
                             [self] {
                                 if (self)
                                     spawn(self->openCustomLength(), QStringLiteral("PreferenceSheet.length"));
                             },
                             QStringLiteral("text.alignleft"));
    m_customTag->setObjectName(QStringLiteral("customLength"));
    lengthViews.append(m_customTag);
    column->addWidget(preferenceSection(wTr(Msg::detailsPreferenceTextLength), new PreferenceWrap(lengthViews)));

    const std::optional<OptionModel> instruction
        = catalogue.getInstruction(m_preference.instruction.value_or(QString()));
    QList<QWidget*> instructionViews;
    for (const OptionModel& option : catalogue.instructionOptions()) {
        // A blank icon is dropped, as PreferenceTag would otherwise reserve room for it.
        const std::optional<QString> icon
            = option.icon && !option.icon->trimmed().isEmpty() ? option.icon : std::nullopt;
        auto* tag = new PreferenceTag(
            option.name.value_or(QString()), instruction && instruction->value == option.value,
            [this, option] { tapInstruction(option); }, icon);
        m_instructionTags.append(tag);
        instructionViews.append(tag);
    }
    column->addWidget(preferenceSection(wTr(Msg::detailsPreferenceInstruction), new PreferenceWrap(instructionViews)));
    // Takes the first place in the column, ahead of the old content, which leaves the layout once
    // it is deleted.
    m_column->insertWidget(0, m_content);
}

// Adds up the title sheet's parts by hand: space above, title, gap, rule, body gap, content,
// bottom margin and 24 units more. The sum has to follow any change in how TitleSheet lays itself
// out. The inset comes off both sides, so a width of 400 with an inset of 16 measures title and
// content at 368, and never below 1.
int PreferenceSheet::heightForWidth(int width) const
{
    const TitleSheet::Look& look = m_sheet->look();
    const int inner = std::max(1, width - 2 * preferencePx(look.inset));
    const int header = preferencePx(look.topSpace) + m_sheet->titleView()->heightForWidth(inner)
        + preferencePx(WScreenUtil::instance().h(8)) + preferencePx(look.ruleThickness) + preferencePx(look.bodyGap);
    // Asks the new content's layout, which passes the width down to the wrapping tag rows; old
    // content awaiting deletion is not counted.
    const int body = m_content ? m_content->layout()->totalHeightForWidth(inner) : 0;
    return header + body + m_column->contentsMargins().bottom() + preferencePx(WScreenUtil::instance().h(24));
}

// Changes one text field by its JSON key, so language, length and instruction share this path. No
// value writes null, which clears the field. The caller is told last, once the sheet already shows
// the new state.
void PreferenceSheet::handleChanged(const QString& key, const std::optional<QString>& value)
{
    nlohmann::ordered_json map = m_preference.toJson();
    map[key.toStdString()] = value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json();
    m_preference = PreferenceModel::fromJson(map);
    rebuild();
    if (m_params.onChanged)
        m_params.onChanged(m_preference);
}

// Separate from handleChanged because this field is a boolean in the JSON, not a text.
void PreferenceSheet::handleCitationChanged(bool value)
{
    nlohmann::ordered_json map = m_preference.toJson();
    map["citation"] = value;
    m_preference = PreferenceModel::fromJson(map);
    rebuild();
    if (m_params.onChanged)
        m_params.onChanged(m_preference);
}

void PreferenceSheet::tapCitation()
{
    // An unset flag counts as off, so the first tap turns it on.
    handleCitationChanged(!(m_preference.citation == true));
}

void PreferenceSheet::tapLength(const OptionModel& option)
{
    // Tapping the chosen tag again clears it: with "short" stored, "short" gives null and "medium"
    // gives "medium". The first test is needed because two unset optionals compare equal.
    const bool selected = m_preference.length && m_preference.length == option.value;
    handleChanged(QStringLiteral("length"), selected ? std::nullopt : option.value);
}

void PreferenceSheet::tapInstruction(const OptionModel& option)
{
    // Works like tapLength: one instruction at most is stored, and a second tap removes it.
    const bool selected = m_preference.instruction && m_preference.instruction == option.value;
    handleChanged(QStringLiteral("instruction"), selected ? std::nullopt : option.value);
}

QCoro::Task<void> PreferenceSheet::openLanguages()
{
    // Taken before the wait, since the sheet may be destroyed while the options are open; after
    // it, members are reached only through this pointer.
    QPointer<PreferenceSheet> self(this);
    QList<WOptionItem> options = LanguageData::instance().languagesWithDefault();
    const std::optional<QString> chosen = co_await PageSheets::showOptionsSheet(
        this, options, m_preference.language.value_or(QString()), wTr(Msg::commonLanguage));
    // No choice leaves the preference as it was. Choosing the default language is a choice with an
    // empty id, which is stored as "" rather than null.
    if (!self || !chosen)
        co_return;
    self->handleChanged(QStringLiteral("language"), *chosen);
}

QCoro::Task<void> PreferenceSheet::openCustomLength()
{
    QPointer<PreferenceSheet> self(this);
    QList<WOptionItem> rows;
    // toOptionItem uses the option's value as the row's id, so the stored length can mark the
    // current row and the picked id can be stored as it is.
    for (const OptionModel& option : Preference::instance().customSizeOptions())
        rows.append(OptionModelExtension::toOptionItem(option));
    const std::optional<WOptionItem> picked
        = co_await PageSheets::showPicker(this, rows, true, m_preference.length, wTr(Msg::detailsPreferenceTextLength));
    // Checked before the result is used, as the wheel can outlast the sheet.
    if (!self)
        co_return;
    // The row under the wheel becomes the length; the blank row (or an untouched wheel that
    // stood on no custom length) clears it.
    self->handleChanged(QStringLiteral("length"), picked ? std::optional<QString>(picked->id) : std::nullopt);
}
