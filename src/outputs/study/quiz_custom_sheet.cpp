/*
 * Asks for a number of questions or cards, a language and an instruction, and returns them to the
 * caller. show opens the sheet and waits; the controls write into m_data; submit packs m_data into
 * a map and closes the sheet with it, and show unpacks that map. The keys and value types in
 * submit and show therefore have to agree. The two select buttons get their labels when they are
 * made, so a pick rebuilds them.
 */
#include "outputs/study/quiz_custom_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/language_data.h"
#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "shell/utils/page_sheets.h"
#include "ui_kit/controls/collapsed_text_field.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/sheets/title_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariantMap>

#include <cmath>

namespace {

// Written by submit and read back by initialLanguage, so the next sheet can start with the last
// confirmed language.
const QString kLastLanguageKey = QStringLiteral("sp_last_trans_lang");

// A holder keeps a select's place in the column while rebuildSelects swaps the select inside it.
QWidget* quizSheetHolder()
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    return holder;
}

} // namespace

// The first source with a value wins: the caller's language, the last confirmed one, the catalog's
// entry for the locale, then the bare language tag. The tag may have no catalog entry, and
// languageLabel then shows its prompt.
QString QuizCustomSheet::initialLanguage(const std::optional<QString>& given)
{
    if (given)
        return *given;
    if (const std::optional<QString> last = WStorageUtils::getString(kLastLanguageKey))
        return *last;
    if (const std::optional<CatalogOption> own = LanguageData::instance().localeLanguage())
        return own->id;
    return WLocaleUtils::instance().languageTag();
}

QString QuizCustomSheet::countLabel(bool isQuiz, const QString& count)
{
    return wTrCount(isQuiz ? Msg::sheetQuizXQuiz : Msg::sheetQuizXFlashcards, count.toLongLong());
}

QList<WOptionItem> QuizCustomSheet::countOptions(bool isQuiz, qint64 max)
{
    QList<WOptionItem> options;
    // Both ends are included, and a max below kMinCount gives an empty list, on which
    // handleTapCount opens nothing.
    for (qint64 count = kMinCount; count <= max; ++count) {
        WOptionItem option;
        option.id = QString::number(count);
        option.name = countLabel(isQuiz, option.id);
        options.append(option);
    }
    return options;
}

// Any type other than "quiz" makes the flash-card form.
QuizCustomSheet::QuizCustomSheet(
    QString type, std::optional<QString> language, std::optional<QString> input, QWidget* parent)
    : QWidget(parent)
    , m_isQuiz(type == QLatin1String("quiz"))
{
    m_data.count = QString::number(kMinCount);
    m_data.language = initialLanguage(language);
    m_data.input = input.value_or(QString());
    m_document = new QTextDocument(this);
    m_document->setPlainText(*m_data.input);
    // Connected after the first text is set, so the given input stays as it came until the text is
    // edited; from then on the trimmed text is stored.
    connect(m_document, &QTextDocument::contentsChanged, this,
        [this] { m_data.input = m_document->toPlainText().trimmed(); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, int(std::lround(8_h)), 0, int(std::lround(16_h)));
    column->setSpacing(int(std::lround(12_h)));
    m_countHost = quizSheetHolder();
    m_languageHost = quizSheetHolder();
    column->addWidget(m_countHost);
    column->addWidget(m_languageHost);
    // The holders have to exist by now, as rebuildSelects fills them.
    rebuildSelects();

    m_instruction = new CollapsedTextField({
        .instructionVisible = !input.value_or(QString()).isEmpty(),
        .controller = m_document,
        .placeholderBuilder =
            [] {
                return new CollapsedTextFieldPlaceholder(
                    wTr(Msg::sheetPodcastConfigExample), { wTr(Msg::sheetQuizExample1), wTr(Msg::sheetQuizExample2) });
            },
    });
    m_instruction->setObjectName(QStringLiteral("instruction"));
    column->addWidget(m_instruction);
    column->addSpacing(int(std::lround(8_h)));

    QPointer<QuizCustomSheet> self(this);
    auto* button = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::commonContinue), { .textAlign = WTextAlign::center }),
        .onTap =
            [self] {
                if (self)
                    self->submit();
            },
        .radius = 999 });
    button->setObjectName(QStringLiteral("continue"));
    m_continue = button;
    column->addWidget(button);

    m_frame = new TitleSheet(
        body, wTr(m_isQuiz ? Msg::detailsNoteTitlesQuiz : Msg::detailsNoteTitlesFlash), myColorTheme().sheet);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

QString QuizCustomSheet::languageLabel() const
{
    const std::optional<CatalogOption> option
        = LanguageData::instance().getLanguageById(m_data.language.value_or(QString()));
    return option ? option->name : wTr(Msg::pageTemplateChooseALanguage);
}

// Has to run after a change to the count or language in m_data, or the old label stays.
void QuizCustomSheet::rebuildSelects()
{
    QPointer<QuizCustomSheet> self(this);
    m_countSelect = new WOptionSelect(
        countLabel(m_isQuiz, m_data.count.value_or(QString())),
        [self] {
            if (self)
                spawn(self->handleTapCount(), QStringLiteral("QuizCustomSheet.count"));
        },
        QStringLiteral("chevron.down"));
    m_countSelect->setObjectName(QStringLiteral("countSelect"));
    WLayoutItems::replace(m_countHost, m_countSelect);
    m_languageSelect = new WOptionSelect(
        languageLabel(),
        [self] {
            if (self)
                spawn(self->handleTapLanguage(), QStringLiteral("QuizCustomSheet.language"));
        },
        QStringLiteral("chevron.down"));
    m_languageSelect->setObjectName(QStringLiteral("languageSelect"));
    WLayoutItems::replace(m_languageHost, m_languageSelect);
}

QCoro::Task<void> QuizCustomSheet::handleTapCount()
{
    QPointer<QuizCustomSheet> self(this);
    // Read at each tap, so the list follows the configuration in force then, not the one from when
    // the sheet opened.
    const qint64 max = ConfigProviderExtension::inForce().maxQuizCount();
    const QList<WOptionItem> options = countOptions(m_isQuiz, max);
    if (options.isEmpty())
        co_return;
    QCoro::Task<std::optional<WOptionItem>> picking
        = PageSheets::showPicker(this, options, false, m_data.count, wTr(Msg::commonCount), kPickerHeight * 1_h);
    const std::optional<WOptionItem> picked = co_await std::move(picking);
    // The sheet may be gone by the time the picker closes, so self is checked before any member is
    // touched; a picker closed without a pick changes nothing.
    if (!self || !picked)
        co_return;
    m_data.count = picked->id;
    rebuildSelects();
}

QCoro::Task<void> QuizCustomSheet::handleTapLanguage()
{
    QPointer<QuizCustomSheet> self(this);
    QCoro::Task<std::optional<QString>> choosing = PageSheets::showOptionsSheet(
        this, LanguageData::instance().languages(), m_data.language.value_or(QString()), wTr(Msg::commonLanguage));
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self || !chosen)
        co_return;
    m_data.language = *chosen;
    rebuildSelects();
}

void QuizCustomSheet::submit()
{
    // A missing language is stored as an invalid QVariant, which keeps it apart from an empty one
    // when show reads the map.
    const QVariantMap result {
        { QStringLiteral("count"), m_data.count.value_or(QString()) },
        { QStringLiteral("language"), m_data.language ? QVariant(*m_data.language) : QVariant() },
        { QStringLiteral("input"), m_data.input.value_or(QString()) },
    };
    // Copied first, because closing may destroy the sheet; nothing after safePop reads a member.
    const std::optional<QString> language = m_data.language;
    WNavigatorUtils::safePop(this, QVariant(result));
    // A language is remembered only here, so one picked in a sheet that is then dismissed is not
    // kept.
    if (language)
        spawn(WStorageUtils::putString(kLastLanguageKey, *language), QStringLiteral("QuizCustomSheet.language"));
}

QCoro::Task<std::optional<QuizCustomOptions>> QuizCustomSheet::show(
    QWidget* context, QString type, std::optional<QString> language, std::optional<QString> input)
{
    auto* sheet = new QuizCustomSheet(std::move(type), std::move(language), std::move(input));
    QCoro::Task<std::optional<QVariant>> closing = WNavigatorUtils::showModalBottomSheet(context, sheet);
    const std::optional<QVariant> result = co_await std::move(closing);
    // Any result other than a map like submit's, such as none at all on dismissal, gives the
    // caller no options.
    if (!result || result->typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap map = result->toMap();
    QuizCustomOptions options;
    options.count = map.value(QStringLiteral("count")).toString();
    // With count "10" and an invalid language, options.count is "10" and options.language stays
    // unset.
    if (map.value(QStringLiteral("language")).isValid())
        options.language = map.value(QStringLiteral("language")).toString();
    options.input = map.value(QStringLiteral("input")).toString();
    co_return options;
}
