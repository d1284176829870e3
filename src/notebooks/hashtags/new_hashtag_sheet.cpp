/*
 * Builds a text-entry sheet whose extra area holds one chip per offered hashtag, and turns the
 * confirmed text into a hashtag. Tapping a chip only writes its bare text into the field, so typed
 * and picked tags take the same path: handleSubmit normalises the text through hashtagOf and
 * passes the result to the callback. Chips drop the "#" for display, and hashtagOf puts it back on
 * submit.
 */
#include "notebooks/hashtags/new_hashtag_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/tiles/t_chips.h"
#include "ui_kit/tiles/t_reorderable_wrap.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>

#include <cmath>

namespace {

// Drops at most one leading "#": "#work" gives "work", "##work" gives "#work", and text without
// one comes back unchanged.
QString newHashtagSheetBare(const QString& tag)
{
    return tag.startsWith(QLatin1Char('#')) ? tag.mid(1) : tag;
}

// The option chips, a little apart from the field above and the button below.
QWidget* newHashtagSheetPadded(QWidget* options)
{
    auto* padded = new QWidget;
    auto* layout = new QVBoxLayout(padded);
    layout->setContentsMargins(0, int(std::lround(6_h)), 0, int(std::lround(8_h)));
    layout->addWidget(options);
    return padded;
}

} // namespace

// The wrap is created before delegating because the base class needs it inside its frame, while
// m_options, a member, is initialised only after the base.
NewHashtagSheet::NewHashtagSheet(Params params, QWidget* parent)
    : NewHashtagSheet(std::move(params), new TReorderableWrap({}), parent)
{ }

NewHashtagSheet::NewHashtagSheet(Params params, TReorderableWrap* options, QWidget* parent)
    : TextEntrySheet(
        Frame {
            .title = wTr(Msg::sheetNewHashtagAddNewHashtag),
            .label = wTr(Msg::sheetNewHashtagEnterHashtag),
            .placeholder = wTr(Msg::sheetNewHashtagHashtag),
            .confirmLabel = wTr(Msg::commonSave),
            .maxLength = kMaxLength,
            .extra = newHashtagSheetPadded(options),
            .confirmNeedsText = true,
        },
        parent)
    , m_options(options)
    , m_onSubmit(std::move(params.onSubmit))
{
    setObjectName(QStringLiteral("NewHashtagSheet"));
    m_options->setObjectName(QStringLiteral("optionChips"));
    for (const QString& option : params.options) {
        const QString bare = newHashtagSheetBare(option);
        // The QPointer turns a tap that comes after the field's destruction into a no-op.
        auto* chip = new Tag({ .text = bare, .onTap = [field = QPointer<QLineEdit>(field()), bare] {
                                  if (field)
                                      field->setText(bare);
                              } });
        chip->setObjectName(QStringLiteral("optionChip"));
        m_options->addItem(chip, false);
    }
}

std::optional<QString> NewHashtagSheet::hashtagOf(const QString& text)
{
    // Trimming comes before both checks, so "  work " becomes "#work" and text of blanks alone
    // yields no hashtag.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.startsWith(QLatin1Char('#')) ? trimmed : QLatin1Char('#') + trimmed;
}

void NewHashtagSheet::handleSubmit(const QString& text)
{
    const std::optional<QString> tag = hashtagOf(text);
    if (!tag) {
        WLoadingUtils::showToast(wTr(Msg::sheetNewHashtagHashtagIsRequired));
        return;
    }
    if (m_onSubmit)
        m_onSubmit(*tag);
}
