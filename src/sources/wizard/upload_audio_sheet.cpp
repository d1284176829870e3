/*
 * Shows the form for an uploaded file in a bottom sheet and keeps the answers in one map,
 * m_formData. The tap handlers change that map and call rebuild, which replaces the whole frame
 * with one drawn from the map; the row pointers therefore refer to the latest build only. Handlers
 * that wait for a picker or dialog hold a QPointer to the sheet, since it may be closed meanwhile.
 * handleConfirm pops the sheet with the map, and that map is what show answers.
 */
#include "sources/wizard/upload_audio_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/language_data.h"
#include "data/extensions/user_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "kit/w_path_utils.h"
#include "recording/media/audio_utils.h"
#include "recording/recognisers/w_locale_utils_extension.h"
#include "recording/views/record_settings_sheets.h"
#include "recording/views/w_settings_item.h"
#include "shell/navigation/w_navigator_observer.h"
#include "shell/utils/page_sheets.h"
#include "sources/files/file_utils.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_text.h"

#include <QVBoxLayout>

#include <chrono>

namespace {

// Apart from the last, which names a stored setting, these are keys of the form map.
// prepareUploadedAudio reads the same keys as its own literals, so a rename has to be made in both
// places.
const QString kUploadFile = QStringLiteral("file");
const QString kUploadLang = QStringLiteral("lang");
const QString kUploadTranslatable = QStringLiteral("translatable");
const QString kUploadTranslatedLang = QStringLiteral("translated_lang");
const QString kUploadSpeaker = QStringLiteral("show_speaker_label");
const QString kUploadLastTransLang = QStringLiteral("sp_last_trans_lang");

WLogger& uploadSheetLogger()
{
    static WLogger logger(QStringLiteral("UploadAudioSheet"));
    return logger;
}

std::optional<QString> uploadSheetText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// The pointer refers into `list`, so it must not outlive the list or be taken from a temporary
// one. An unknown id gives nullptr.
const CatalogOption* uploadSheetFind(const QList<CatalogOption>& list, const QString& id)
{
    for (const CatalogOption& option : list) {
        if (option.id == id)
            return &option;
    }
    return nullptr;
}

// A setting that cannot be read counts as no remembered language, so a storage error does not stop
// the translation switch from working.
std::optional<QString> uploadSheetLastTransLang()
{
    try {
        return WStorageUtils::getString(kUploadLastTransLang);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

FormSection::FormSection(std::optional<QString> title, QWidget* child, std::optional<double> gap, QWidget* parent)
    : QWidget(parent)
{
    // With a vertical policy of Maximum the block does not grow beyond its size hint, so spare
    // height in the sheet does not pull title and child apart.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(WScreenUtil::instance().h(gap.value_or(8))));
    // A title of blanks only is treated like none: no label is made, and titleView stays nullptr.
    if (title && !title->trimmed().isEmpty()) {
        m_title = new WText(*title, { .style = myTextTheme().titleLargeHighlight() });
        column->addWidget(m_title);
    }
    if (child)
        column->addWidget(child);
}

UploadAudioSheet::UploadAudioSheet(qint64 maxDurationSeconds, QVariantMap form, QWidget* parent)
    : QWidget(parent)
    , m_maxDuration(maxDurationSeconds)
    , m_formData(std::move(form))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The host stays for the sheet's lifetime while rebuild swaps its content, so it must exist
    // with its layout before the first rebuild below.
    m_host = new QWidget;
    auto* hostLayout = new QVBoxLayout(m_host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host);
    rebuild();
    startAutoPick();
}

QCoro::Task<std::optional<QVariantMap>> UploadAudioSheet::show(
    QWidget* context, qint64 maxDurationSeconds, QVariantMap form)
{
    auto* sheet = new UploadAudioSheet(maxDurationSeconds, std::move(form));
    // A confirmed sheet answers the map that handleConfirm hands to safePop; closed in another
    // way, it answers none.
    QCoro::Task<std::optional<QVariantMap>> closed
        = NavigationUtilsExtension::showTModalBottomSheet<QVariantMap>(context, sheet);
    co_return co_await std::move(closed);
}

// The file is the only required answer; language, translation and speaker labels may be missing.
bool UploadAudioSheet::isValid() const { return uploadSheetText(m_formData.value(kUploadFile)).has_value(); }

QString UploadAudioSheet::languageId() const
{
    const LanguageData& languages = LanguageData::instance();
    const QString wanted = uploadSheetText(m_formData.value(kUploadLang)).value_or(WLocaleUtilsExtension::getStartAwsLanguage());
    // The wanted id is looked up in the catalogue first, so an id that is not listed leads to the
    // fallback language and not to a row without a name.
    if (const CatalogOption* found = uploadSheetFind(languages.transcriptLanguages(), wanted))
        return found->id;
    return languages.fallbackLanguage().id;
}

QString UploadAudioSheet::shortenAudioLabel(const QString& label)
{
    if (label.size() <= kMaxAudioLabelLength)
        return label;
    // The end is kept so that the extension stays visible. A name of 40 characters becomes "..."
    // and its last 28, 31 in all; one of exactly 28 is left as it is.
    return QStringLiteral("...") + label.right(kMaxAudioLabelLength);
}

QString UploadAudioSheet::audioLabel() const
{
    const std::optional<QString> file = uploadSheetText(m_formData.value(kUploadFile));
    return shortenAudioLabel(file ? WPathUtils::getFileName(*file) : wTr(Msg::sheetUploadAudioSelectAFile));
}

// Opens the file panel by itself when the sheet came up without a file. It waits for the first
// frame and then for the delay, and the sheet may be gone after either wait, so both callbacks
// test it.
void UploadAudioSheet::startAutoPick()
{
    QPointer<UploadAudioSheet> self(this);
    WCoreUtils::addPostFrameCallback([self](qint64) {
        if (!self)
            return;
        WUiClock::instance().singleShot(kAutoPickDelayMs, self, [self] {
            // Validity is asked when the delay is over, not when the sheet opens, so a file preset
            // or chosen in the meantime keeps the panel closed.
            if (self && !self->isValid())
                spawn(self->handleTapFile(), QStringLiteral("UploadAudioSheet.autoPick"));
        });
    });
}

// Draws the sheet anew from m_formData. Every change of the map has to be followed by this call,
// or the rows go on showing the old values.
void UploadAudioSheet::rebuild()
{
    QLayout* layout = m_host->layout();
    WLayoutItems::clear(layout, { .hide = true });
    // isValid is passed as a value taken at this moment, so the confirm button follows a newly
    // picked file only through another rebuild.
    m_frame = new ActionSheet({
        .title = wTr(Msg::sheetFeatureUploadAudio),
        .child = buildBody(),
        .onTap = [this] { handleConfirm(); },
        .isValid = isValid(),
    });
    layout->addWidget(m_frame);
}

QWidget* UploadAudioSheet::buildBody()
{
    const WScreenUtil& s = WScreenUtil::instance();
    const LanguageData& languages = LanguageData::instance();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(int(s.w(16)), 0, int(s.w(16)), 0);
    column->setSpacing(int(s.h(12)));

    m_fileRow = new WOptionSelect(audioLabel(), [this] { spawn(handleTapFile(), QStringLiteral("UploadAudioSheet.file")); },
        QStringLiteral("chevron.up.chevron.down"));
    column->addWidget(new FormSection(wTr(Msg::sheetUploadAudioAudioFile), m_fileRow));

    // languageId may answer the fallback language, which need not be in the transcript list; the
    // row then takes its name from the fallback directly.
    const CatalogOption* language = uploadSheetFind(languages.transcriptLanguages(), languageId());
    m_languageRow = new WOptionSelect(language ? language->name : languages.fallbackLanguage().name,
        [this] { spawn(handleTapLang(), QStringLiteral("UploadAudioSheet.lang")); },
        QStringLiteral("chevron.up.chevron.down"));
    column->addWidget(new FormSection(wTr(Msg::languageLanguage), m_languageRow));

    const bool translatable = m_formData.value(kUploadTranslatable).toBool();
    WSettingsItemData translationRow { .id = kUploadTranslatable, .title = wTr(Msg::sheetRecordSettingsTranslation) };
    translationRow.isToggle = true;
    translationRow.value = translatable;
    translationRow.height = 48;
    QList<WSettingsItemData> translationRows { translationRow };
    // The target language row exists only while translation is on, so switching it needs a rebuild
    // and not just a new toggle value.
    if (translatable) {
        WSettingsItemData target { .id = kUploadTranslatedLang,
            .title = wTr(Msg::sheetRecordSettingsTranslationLanguage) };
        // The name without "(US)"; empty without a target.
        target.description = RecordSettingsSheetBase::languageName(uploadSheetText(m_formData.value(kUploadTranslatedLang)));
        target.height = 48;
        translationRows.append(target);
    }
    // Both rows share this callback, and handleTapTranslation tells them apart by the row id,
    // which is the form key.
    m_translation = new WSettingsSection(translationRows,
        [this](const QString& id) { spawn(handleTapTranslation(id), QStringLiteral("UploadAudioSheet.translation")); });
    column->addWidget(m_translation);

    WSettingsItemData speakerRow { .id = kUploadSpeaker, .title = wTr(Msg::sheetRecordSettingsSpeakerIdentification) };
    speakerRow.isToggle = true;
    speakerRow.value = m_formData.value(kUploadSpeaker).toBool();
    auto* speakers = new QWidget;
    auto* speakersColumn = new QVBoxLayout(speakers);
    speakersColumn->setContentsMargins(0, 0, 0, 0);
    speakersColumn->setSpacing(int(s.h(8)));
    // The section has a single row, so its id is ignored.
    m_speaker = new WSettingsSection({ speakerRow }, [this](const QString&) { handleTapSpeaker(); });
    speakersColumn->addWidget(m_speaker);
    WTextStyle hintStyle = myTextTheme().footnote;
    hintStyle.color = myColorTheme().text.withOpacity(0.4);
    // The limit is in seconds and the hint counts whole minutes: 5400 gives 90.
    m_hint = new WText(wTrCount(Msg::sheetUploadAudioDescription, UserProviderExtension::maxUploadAudioDuration() / 60),
        { .style = hintStyle });
    speakersColumn->addWidget(m_hint);
    column->addWidget(new FormSection(wTr(Msg::sheetUploadAudioSpeaker), speakers));
    // The blocks keep their own heights; the sheet's extra height goes below them.
    column->addStretch(1);
    return body;
}

void UploadAudioSheet::handleConfirm()
{
    // Tested again at the tap, so the sheet cannot be popped with a form that has no file.
    if (!isValid())
        return;
    WNavigatorUtils::safePop(this, QVariant(m_formData));
}

// Lets the user pick a file and measures it before it enters the form. A file over the limit
// brings a warning and leaves the form as it was.
QCoro::Task<void> UploadAudioSheet::handleTapFile()
{
    QPointer<UploadAudioSheet> self(this);
    // Copied before the first await, because the member cannot be read once the sheet is gone.
    const qint64 maxDuration = m_maxDuration;
    WLoadingUtils::showGlobalLoading(true);
    try {
        QStringList extensions = FileUtils::audioExtensions();
        // The video extensions are added to the audio ones, and an extension found in both lists
        // is offered once.
        for (const QString& extension : FileUtils::videoExtensions()) {
            if (!extensions.contains(extension))
                extensions.append(extension);
        }
        QCoro::Task<QString> picking = FileUtils::instance().pickFile(extensions);
        const QString file = co_await std::move(picking);
        QCoro::Task<std::chrono::milliseconds> measuring = AudioUtils::instance().getDuration(file);
        const qint64 seconds = (co_await std::move(measuring)).count() / 1000;
        // The same rule as in prepareUploadedAudio; a different tolerance here would let the sheet
        // accept files that the wizard then refuses.
        if (seconds > maxDuration + kDurationToleranceSeconds) {
            // The loading state ends before the dialog opens. This branch returns early and does
            // not reach the dismiss at the end.
            WLoadingUtils::dismiss();
            if (!self)
                co_return;
            const QString minutes = WDayUtils::toMinutes(std::chrono::seconds(maxDuration));
            QCoro::Task<bool> warned = PageSheets::showCustomWarningDialog(self, QString(), wTr(Msg::commonConfirm),
                false, wTr(Msg::recordingReachedUploadLimit, { { QStringLiteral("duration"), minutes } }));
            co_await std::move(warned);
            co_return;
        }
        // If the sheet was closed during the pick, the file is dropped and only the loading state
        // is ended.
        if (self) {
            self->m_formData.insert(kUploadFile, file);
            self->rebuild();
        }
    } catch (...) {
        // Nothing picked (or the pick failed): the form stays as it was and the user is not told.
        uploadSheetLogger().warning(QStringLiteral("no file taken: ") + describeError(std::current_exception()));
    }
    WLoadingUtils::dismiss();
}

QCoro::Task<void> UploadAudioSheet::handleTapLang()
{
    QPointer<UploadAudioSheet> self(this);
    QCoro::Task<std::optional<QString>> picking
        = PageSheets::showOptionsSheet(this, LanguageData::instance().transcriptLanguages(), languageId(),
            wTr(Msg::sheetRecordSettingsTranscriptionLanguage));
    const std::optional<QString> picked = co_await std::move(picking);
    // The sheet is tested before its members are touched. A picker closed without a choice leaves
    // the language unchanged.
    if (!self || !picked)
        co_return;
    m_formData.insert(kUploadLang, *picked);
    rebuild();
}

// The id is taken by value so that the coroutine owns it across its awaits; a reference could
// outlive the caller's string.
QCoro::Task<void> UploadAudioSheet::handleTapTranslation(QString id)
{
    QPointer<UploadAudioSheet> self(this);
    if (id == kUploadTranslatable) {
        const bool turnOn = !m_formData.value(kUploadTranslatable).toBool();
        // Turning translation on brings back the language picked last time; with none remembered,
        // a target already in the form stays. Turning it off leaves the target in the map, so it
        // is still there at the next switch.
        if (turnOn) {
            const std::optional<QString> last = uploadSheetLastTransLang();
            if (last && !last->trimmed().isEmpty())
                m_formData.insert(kUploadTranslatedLang, *last);
        }
        m_formData.insert(kUploadTranslatable, turnOn);
    } else if (id == kUploadTranslatedLang) {
        QCoro::Task<std::optional<QString>> picking
            = PageSheets::showOptionsSheet(this, LanguageData::instance().languages(),
                uploadSheetText(m_formData.value(kUploadTranslatedLang)).value_or(QString()),
                wTr(Msg::sheetRecordSettingsTranslationLanguage));
        const std::optional<QString> picked = co_await std::move(picking);
        if (!self)
            co_return;
        if (picked) {
            m_formData.insert(kUploadTranslatedLang, *picked);
            QCoro::Task<bool> storing = WStorageUtils::putString(kUploadLastTransLang, *picked);
            co_await std::move(storing);
            // Storing the choice is a second wait during which the sheet can close, so it is
            // tested again before the rebuild.
            if (!self)
                co_return;
        }
    } else {
        co_return;
    }
    rebuild();
}

void UploadAudioSheet::handleTapSpeaker()
{
    // A key that is missing reads as false, so the first tap turns the labels on.
    m_formData.insert(kUploadSpeaker, !m_formData.value(kUploadSpeaker).toBool());
    rebuild();
}
