/*
 * Builds the bottom sheet that edits one recording's settings and reports the outcome once. The
 * constructor merges the given map over defaults into `m_formData`; `buildRows` draws rows from
 * that copy, and a tap runs `tapTask`, which changes the copy and calls `rebuild` to draw it
 * again. The Continue button submits the copy, while a tap beside the sheet goes through
 * `eventFilter` and `dismissTask`, which may ask about saving first. Both ways end in `finish`,
 * which pops the sheet and calls the callback. The two public sheets differ only in the flags they
 * pass to the shared base.
 */
#include "recording/views/record_settings_sheets.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/language_data.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_i18n.h"
#include "recording/views/w_settings_item.h"
#include "shell/utils/page_sheets.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/sheets/title_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

namespace {

// Apart from the last one, these strings are both entries of `m_formData` and ids of the rows. A
// tapped row hands its id to `tapTask`, which uses it directly as the map key, so the two must
// stay identical.
const QString kSettingsLang = QStringLiteral("lang");
const QString kSettingsSpeaker = QStringLiteral("show_speaker_label");
const QString kSettingsTranslatable = QStringLiteral("translatable");
const QString kSettingsTranslatedLang = QStringLiteral("translated_lang");
const QString kSettingsMix = QStringLiteral("mix_with_others");
const QString kSettingsContinuous = QStringLiteral("continuous");
const QString kSettingsBackup = QStringLiteral("backup");
// A key in the app's storage, not in the settings map: it keeps the last translation language
// picked in the note sheet from one recording to the next.
const QString kSettingsLastTransLang = QStringLiteral("sp_last_trans_lang");

const WScreenUtil& settingsSheetScreen() { return WScreenUtil::instance(); }

// Tells "no value" apart from text: a missing key or a null variant gives none, while an empty,
// non-null string still comes back as text.
std::optional<QString> settingsText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// A failed read counts as nothing remembered, so that turning translation on still works when the
// storage throws.
std::optional<QString> settingsLastTransLang()
{
    try {
        return WStorageUtils::getString(kSettingsLastTransLang);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Gives each option the same name the rows show, such as "English" for "English (US)". The name is
// looked up again by id in `languages()`, so an option whose id is not in that list gets an empty
// name.
QList<WOptionItem> settingsLanguageOptions(const QList<CatalogOption>& languages)
{
    QList<WOptionItem> options;
    for (WOptionItem item : languages) {
        item.name = RecordSettingsSheetBase::languageName(item.id);
        options.append(item);
    }
    return options;
}

// The sheets' questions: not destructive, confirm as the default action; the texts are keys.
WConfirmDialogOptions settingsQuestion(
    QLatin1StringView title, QLatin1StringView text, QLatin1StringView cancel, QLatin1StringView confirm)
{
    WConfirmDialogOptions options;
    options.title = wTr(title);
    options.description = wTr(text);
    options.cancelText = wTr(cancel);
    options.confirmText = wTr(confirm);
    // With the next line this makes the confirm button the default and keeps it free of the
    // destructive look; both questions of the sheet share it.
    options.isDestructiveAction = false;
    options.defaultType = WDefaultActionType::ok;
    return options;
}

} // namespace

RecordSettingsSheetBase::RecordSettingsSheetBase(
    bool noteLive, bool isStarted, bool isLive, QVariantMap map, OnResult onResult, QWidget* parent)
    : QWidget(parent)
    , m_noteLive(noteLive)
    , m_isStarted(isStarted)
    , m_isLive(isLive)
    , m_given(std::move(map))
    , m_onResult(std::move(onResult))
{
    // The note sheet gets no default translation language. The gap matters: `tapTask` fills it
    // with the remembered language when translation is switched on.
    if (noteLive) {
        m_formData = { { kSettingsLang, QStringLiteral("en-US") } };
    } else {
        m_formData = { { kSettingsSpeaker, false }, { kSettingsTranslatable, false },
            { kSettingsLang, QStringLiteral("en-US") }, { kSettingsTranslatedLang, QStringLiteral("en-US") } };
    }
    // Given values win over the defaults, and keys this sheet has no row for are carried along
    // too, so a submit hands them back unchanged.
    for (auto it = m_given.cbegin(); it != m_given.cend(); ++it)
        m_formData.insert(it.key(), it.value());
    // A key can be present with a null value, which the merge above copies over the default, so
    // the language is checked once more.
    if (!settingsText(m_formData.value(kSettingsLang)))
        m_formData.insert(kSettingsLang, QStringLiteral("en-US"));
    // Has to follow the repair of the language, whose value it copies. Given "fr-FR" and a null
    // translation language, both become "fr-FR"; with the translation key absent, the default
    // "en-US" stays.
    if (!noteLive && !settingsText(m_formData.value(kSettingsTranslatedLang)))
        m_formData.insert(kSettingsTranslatedLang, m_formData.value(kSettingsLang));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Leaving goes through the tap beside the sheet, so that the outcome is reported.
    layout->addWidget(new TitleSheet(m_body, wTr(Msg::sheetRecordSettingsPreference)));
    // Needs the filled `m_formData` as well as `m_body` with its layout, so it comes last.
    rebuild();
}

RecordSettingsSheet::RecordSettingsSheet(bool isStarted, bool isLive, QVariantMap map, OnResult onResult, QWidget* parent)
    : RecordSettingsSheetBase(false, isStarted, isLive, std::move(map), std::move(onResult), parent)
{
}

NoteLiveRecordSettingsSheet::NoteLiveRecordSettingsSheet(QVariantMap map, OnResult onResult, bool isStarted, QWidget* parent)
    : RecordSettingsSheetBase(true, isStarted, true, std::move(map), std::move(onResult), parent)
{
}

// Takes the first language with this id. No id and an unknown id both give an empty string, which
// leaves the row's description blank.
QString RecordSettingsSheetBase::languageName(const std::optional<QString>& id)
{
    if (!id)
        return {};
    for (const CatalogOption& language : LanguageData::instance().languages()) {
        if (language.id == *id)
            return QString(language.name).remove(QStringLiteral("(US)")).trimmed();
    }
    return {};
}

// The size test makes the loop enough: with equal counts and every key of `given` found in
// `other`, there is no room for an extra key in `other`.
bool RecordSettingsSheetBase::isSameMap(const QVariantMap& given, const QVariantMap& other)
{
    if (other.size() != given.size())
        return false;
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        // `value()` returns an invalid variant for a missing key, so `contains` is needed to tell
        // a missing key from one stored with an invalid value.
        if (!other.contains(it.key()) || other.value(it.key()) != it.value())
            return false;
    }
    return true;
}

bool RecordSettingsSheetBase::isChanged() const { return !isSameMap(m_given, m_formData); }

QList<WSettingsItem*> RecordSettingsSheetBase::rows() const { return m_body->findChildren<WSettingsItem*>(); }

// Finds only rows that are built at the moment and returns null otherwise, for example for the
// translation language while translation is off.
WSettingsItem* RecordSettingsSheetBase::row(const QString& key) const
{
    for (WSettingsItem* item : rows()) {
        if (item->data().id == key)
            return item;
    }
    return nullptr;
}

// Makes a whole new set of rows from `m_formData` and the flags. No row keeps state that has to be
// carried over, so a change to the map followed by `rebuild` is all an update takes.
QWidget* RecordSettingsSheetBase::buildRows()
{
    const WScreenUtil& s = settingsSheetScreen();
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(int(s.w(16)), int(s.h(16)), int(s.w(16)), int(s.h(24)));
    column->setSpacing(int(s.h(12)));
    // Captures only `this`, because taps arrive long after this call has returned. The helpers
    // below capture by reference and must not be kept beyond it.
    const auto onTap = [this](const QString& key) { handleTap(key); };
    const auto picker = [&](const QString& key, QLatin1StringView title, std::optional<double> height = std::nullopt) {
        WSettingsItemData data { .id = key, .title = wTr(title) };
        data.description = languageName(settingsText(m_formData.value(key)));
        if (height)
            data.height = *height;
        return data;
    };
    using Key = QLatin1StringView;
    const auto toggle = [&](const QString& key, Key title, std::optional<Key> description = std::nullopt,
                            std::optional<double> height = std::nullopt) {
        WSettingsItemData data { .id = key, .title = wTr(title) };
        data.isToggle = true;
        data.value = isOn(key);
        if (description)
            data.description = wTr(*description);
        if (height)
            data.height = *height;
        return data;
    };
    // Puts one row in a section of its own; the translation rows are the exception and share one.
    const auto single = [&](WSettingsItemData data) { column->addWidget(new WSettingsSection({ std::move(data) }, onTap)); };

    // Once a recording has started, the regular sheet no longer offers the transcription language
    // and speaker rows; the note sheet keeps them.
    const bool showLanguage = m_noteLive || !m_isStarted;
    if (showLanguage) {
        single(picker(kSettingsLang, Msg::sheetRecordSettingsTranscriptionLanguage));
        single(toggle(kSettingsSpeaker, Msg::sheetRecordSettingsSpeakerIdentification));
    }
    // None leaves the height that `WSettingsItemData` starts with; only the note sheet overrides
    // it.
    const std::optional<double> translationHeight = m_noteLive ? std::optional<double>(48) : std::nullopt;
    QList<WSettingsItemData> translation { toggle(
        kSettingsTranslatable, Msg::sheetRecordSettingsTranslation, std::nullopt, translationHeight) };
    // The language row exists only while translation is on, which is why toggling needs a full
    // rebuild and not just a new value in the row.
    if (isOn(kSettingsTranslatable))
        translation.append(
            picker(kSettingsTranslatedLang, Msg::sheetRecordSettingsTranslationLanguage, translationHeight));
    column->addWidget(new WSettingsSection(translation, onTap));
    single(
        toggle(kSettingsMix, Msg::sheetRecordSettingsMixInRecording, Msg::sheetRecordSettingsMixInRecordingDesc, 78));
    // Continuous recording and backup can be chosen only before the start, in both sheets.
    if (!m_isStarted) {
        single(toggle(
            kSettingsContinuous, Msg::sheetRecordSettingsContinuousTitle, Msg::sheetRecordSettingsContinuousDesc, 76));
        single(toggle(kSettingsBackup, Msg::sheetRecordSettingsBackupTitle, Msg::sheetRecordSettingsBackupDesc, 76));
    }
    // The button gives its label the colour of its look.
    auto* button = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::commonContinue), { .textAlign = WTextAlign::center }),
        .onTap = [this] { handleSubmit(); },
        .radius = 999 });
    // Points to the button of the latest build; `rebuild` clears it before the old button goes.
    m_continue = button;
    column->addSpacing(int(s.h(8)));
    column->addWidget(button);
    column->addStretch(1);
    return box;
}

// Replaces the content of `m_body` while the title sheet around it stays. It can run again after
// every tap.
void RecordSettingsSheetBase::rebuild()
{
    QLayout* layout = m_body->layout();
    WLayoutItems::clear(layout);
    m_continue = nullptr;
    // A regular sheet that is not live has nothing to set: it shows a hint, with no rows and no
    // Continue button, so `continueButton()` is null. Both flags are fixed at construction, so a
    // sheet is either in this form for its whole life or never.
    if (!m_noteLive && !m_isLive) {
        const WScreenUtil& s = settingsSheetScreen();
        auto* area = new QWidget;
        area->setFixedHeight(int(s.h(154)));
        auto* column = new QVBoxLayout(area);
        WTextStyle style = myTextTheme().mainbodyMedium;
        style.color = myColorTheme().text.withOpacity(0.6);
        auto* text = new WText(wTr(Msg::sheetRecordSettingsEmpty), { .style = style, .textAlign = WTextAlign::center });
        text->setMaximumWidth(int(s.w(210)));
        column->addWidget(text, 0, Qt::AlignCenter);
        layout->addWidget(area);
        return;
    }
    // The old rows go with deleteLater: keep them out of row lookups at once.
    for (WSettingsItem* old : m_body->findChildren<WSettingsItem*>())
        old->setParent(nullptr), old->deleteLater();
    layout->addWidget(buildRows());
}

void RecordSettingsSheetBase::handleTap(const QString& key)
{
    spawn(tapTask(key), QStringLiteral("recordSettings.tap"));
}

// Takes the key by value because the coroutine can outlive the caller's string while a sheet or
// dialog is open. A key that matches no branch changes nothing.
QCoro::Task<void> RecordSettingsSheetBase::tapTask(QString key)
{
    // The sheet can be deleted while the task waits, so `self` is tested after each wait before a
    // member is touched.
    QPointer<RecordSettingsSheetBase> self(this);
    if (key == kSettingsSpeaker || key == kSettingsMix || key == kSettingsBackup) {
        m_formData.insert(key, !isOn(key));
    } else if (key == kSettingsTranslatable) {
        const bool turnOn = !isOn(key);
        // Only the note sheet may reach this point without a translation language. A blank
        // remembered value is ignored and the entry stays unset.
        if (m_noteLive && turnOn && !settingsText(m_formData.value(kSettingsTranslatedLang))) {
            const std::optional<QString> last = settingsLastTransLang();
            if (last && !last->trimmed().isEmpty())
                m_formData.insert(kSettingsTranslatedLang, *last);
        }
        m_formData.insert(key, turnOn);
    } else if (key == kSettingsLang || key == kSettingsTranslatedLang) {
        const bool isLang = key == kSettingsLang;
        const LanguageData& languages = LanguageData::instance();
        const QString title
            = wTr(isLang ? Msg::sheetRecordSettingsTranscriptionLanguage : Msg::sheetRecordSettingsTranslationLanguage);
        QCoro::Task<std::optional<QString>> picked = PageSheets::showOptionsSheet(this,
            settingsLanguageOptions(isLang ? languages.transcriptLanguages() : languages.languages()),
            settingsText(m_formData.value(key)).value_or(QString()), title);
        const std::optional<QString> chosen = co_await std::move(picked);
        if (!self)
            co_return;
        // Closing the options without a pick leaves the setting as it was.
        if (chosen) {
            m_formData.insert(key, *chosen);
            // The write runs on its own, so the new language shows without waiting for the
            // storage.
            if (!isLang && m_noteLive)
                spawn(WStorageUtils::putString(kSettingsLastTransLang, *chosen), QStringLiteral("recordSettings.lang"));
        }
    } else if (key == kSettingsContinuous) {
        // Reads the state before the question, so the flip at the end refers to what the user
        // tapped.
        const bool on = isOn(key);
        // Asks only when continuous recording is being turned on without backup. Continue turns on
        // both; Ignore turns on continuous recording alone. Turning it off never asks.
        if (!on && !isOn(kSettingsBackup)) {
            QCoro::Task<bool> asked = WPageUtils::showCenterConfirmDialog(this,
                settingsQuestion(Msg::sheetRecordSettingsRecordingStability,
                    Msg::sheetRecordSettingsContinuousWarningText, Msg::commonIgnore, Msg::commonContinue));
            const bool confirmed = co_await std::move(asked);
            if (!self)
                co_return;
            if (confirmed)
                m_formData.insert(kSettingsBackup, true);
        }
        m_formData.insert(key, !on);
    }
    // A sheet that was hidden during the wait keeps the changed map but does not build rows again.
    if (self && isVisible())
        rebuild();
}

void RecordSettingsSheetBase::handleSubmit() { finish(m_formData); }

void RecordSettingsSheetBase::handleDismiss()
{
    QPointer<RecordSettingsSheetBase> self(this);
    // The callback holds a `QPointer` and not `this`, so it does nothing if the sheet is gone by
    // the time it runs. The key is shared by both kinds of sheet.
    WDebounceAndThresholdUtils::instance().throttle(kDismissThrottleKey, std::chrono::seconds(1), [self] {
        if (self)
            spawn(self->dismissTask(), QStringLiteral("recordSettings.dismiss"));
    });
}

// Three ways out: an unchanged map reports none at once, a confirmed save submits the working
// copy, and a declined save drops the changes and reports none.
QCoro::Task<void> RecordSettingsSheetBase::dismissTask()
{
    QPointer<RecordSettingsSheetBase> self(this);
    if (isChanged()) {
        QCoro::Task<bool> asked = WPageUtils::showCenterConfirmDialog(this,
            settingsQuestion(Msg::pageMarkdownEditorSaveChanges, Msg::commonSaveChangeDescription, Msg::commonCancel,
                Msg::commonSave));
        const bool confirmed = co_await std::move(asked);
        if (!self)
            co_return;
        if (confirmed) {
            // Another wait, after which the sheet may be gone, hence the second test of `self`.
            co_await WUiClock::instance().delay(200);
            if (self)
                handleSubmit();
            // Must not fall through: after a deletion during the delay, `finish` would run on a
            // destroyed object.
            co_return;
        }
    }
    finish(std::nullopt);
}

// The single exit. The flag is set before the pop and the callback, so a second call, such as the
// delayed submit after a tap on Continue, does nothing.
void RecordSettingsSheetBase::finish(std::optional<QVariantMap> result)
{
    if (m_reported)
        return;
    m_reported = true;
    // Copied to a local so that the call after the pop does not depend on the sheet's members.
    OnResult onResult = m_onResult;
    WNavigatorUtils::safePop(this, result ? std::optional<QVariant>(QVariant(*result)) : std::nullopt);
    if (onResult)
        onResult(std::move(result));
}

void RecordSettingsSheetBase::open(QWidget* context)
{
    WNavigatorUtils::SheetOptions options;
    // The navigator must not close the sheet on an outside tap by itself, as that would skip the
    // save question and the report; `eventFilter` handles the tap instead.
    options.isDismissible = false;
    spawn(WNavigatorUtils::showModalBottomSheet(context, this, options), QStringLiteral("recordSettings.open"));
    // Looked up after the push, since the sheet's own route has to be the current one. The
    // comparison keeps the filter off another route's layer.
    WRoute* route = WNavigatorUtils::navigatorOf(context).currentRoute();
    if (route && route->view() == this)
        route->layer()->installEventFilter(this);
}

bool RecordSettingsSheetBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* layer = qobject_cast<QWidget*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Taps on the frame itself reach the layer only when nothing inside took them.
        if (layer && !QRect(mapTo(layer, QPoint(0, 0)), size()).contains(mouse->position().toPoint()))
            handleDismiss();
    }
    return QWidget::eventFilter(watched, event);
}
