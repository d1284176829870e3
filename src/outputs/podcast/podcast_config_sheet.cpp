/*
 * Shows the podcast settings and returns the choices as a JSON object. The choices live in one
 * map, m_data, which starts with defaults. Style cards, voice tiles and option lists write to it
 * through setValue(), and rebuild() then brings the controls in line with it. The instruction text
 * goes into the map on each edit, without a rebuild. Submitting closes the sheet with the map as
 * text, which showOptionsSheet() parses again for the caller of show().
 */
#include "outputs/options_sheet.h"
#include "outputs/podcast/podcast_config_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/language_data.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "outputs/podcast/t_audio_option.h"
#include "recording/recognisers/w_locale_utils_extension.h"
#include "shell/utils/page_sheets.h"
#include "ui_kit/controls/collapsed_text_field.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/sheets/config_sheet.h"

#include <QApplication>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariantMap>

#include <cmath>

namespace {

// Rounds to the nearest whole pixel: 19.5 and 20.4 both give 20.
int podcastSheetPx(double value)
{
    return int(std::lround(value));
}

// A lasting, empty place in the column: rebuild() swaps the select inside it while the section
// around it stays.
QWidget* podcastSheetHolder()
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    return holder;
}

// Any number but 1 gives the second speaker's key. The returned literals last for the whole run,
// so tile callbacks may keep the bare pointer.
const char* podcastVoiceKey(int speaker)
{
    return speaker == 1 ? "speaker_1_voice" : "speaker_2_voice";
}

} // namespace

const QList<PodcastConfigSheet::Style>& PodcastConfigSheet::styles()
{
    // Built on first use and shared by later sheets. The id is what ends up under "format", and
    // initialData() names one of these ids as the default, so a renamed id has to change in both
    // places.
    static const QList<Style> list {
        { "deepdive", Msg::sheetPodcastConfigDeepDive, Msg::sheetPodcastConfigDeepDiveDesc,
            "svgs/audio_overview/deepdive.svg" },
        { "brief", Msg::sheetPodcastConfigBrief, Msg::sheetPodcastConfigBriefDesc, "svgs/audio_overview/brief.svg" },
        { "critique", Msg::sheetPodcastConfigCritique, Msg::sheetPodcastConfigCritiqueDesc,
            "svgs/audio_overview/critique.svg" },
        { "debate", Msg::sheetPodcastConfigDebate, Msg::sheetPodcastConfigDebateDesc, "svgs/audio_overview/debate.svg" },
    };
    return list;
}

// These values are submitted as they stand when the user changes nothing. The two voices have to
// differ, because handleSubmit() refuses equal ones. The ordered map keeps the keys in this order,
// also after later changes.
nlohmann::ordered_json PodcastConfigSheet::initialData()
{
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    data["speaker_1_voice"] = "Callirrhoe";
    data["speaker_2_voice"] = "Algenib";
    data["length"] = "short";
    data["format"] = "deepdive";
    data["language"] = WLocaleUtilsExtension::getStartAwsLanguage().toStdString();
    data["input"] = "";
    return data;
}

// The cards and voice tiles take their first selection from m_data, so it is filled in the
// initializer list, before the body builds them.
PodcastConfigSheet::PodcastConfigSheet(std::optional<QString> title, PodcastConfigMode mode, QWidget* parent)
    : QWidget(parent)
    , m_title(title.value_or(wTr(Msg::detailsNoteTitlesPodcast)))
    , m_mode(mode)
    , m_data(initialData())
{
    const WScreenUtil& screen = WScreenUtil::instance();
    m_document = new QTextDocument(this);
    // Only the stored copy is trimmed, so a text of nothing but spaces is submitted as an empty
    // input while the editor keeps what was typed.
    connect(m_document, &QTextDocument::contentsChanged, this,
        [this] { m_data["input"] = m_document->toPlainText().trimmed().toStdString(); });
    m_scroll = new WScrollController(this);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(podcastSheetPx(screen.h(20)));

    QList<QVariantMap> cards;
    for (const Style& style : styles())
        cards.append({ { QStringLiteral("id"), QString::fromLatin1(style.id) },
            { QStringLiteral("icon"), QString::fromLatin1(style.picture) },
            { QStringLiteral("title"), wTr(style.title) }, { QStringLiteral("description"), wTr(style.description) } });
    // Shared by the callbacks below, which may be called after the sheet is gone.
    QPointer<PodcastConfigSheet> self(this);
    m_styles = new ConfigSheetStyle({ .styles = cards,
        .selectedId = text("format"),
        .onChanged =
            [self](const QString& id) {
                if (self)
                    self->setValue("format", id);
            } });
    column->addWidget(new ConfigSheetSection(wTr(Msg::sheetConfigStyle), m_styles));

    // The length and language holders start empty; the rebuild() call further down puts the first
    // selects into them.
    m_lengthHost = podcastSheetHolder();
    column->addWidget(new ConfigSheetSection(wTr(Msg::sheetPodcastConfigAudioLength), m_lengthHost));
    m_languageHost = podcastSheetHolder();
    column->addWidget(new ConfigSheetSection(wTr(Msg::languageLanguage), m_languageHost));
    for (int speaker : { 1, 2 }) {
        // Speakers count from 1 and the arrays from 0, so speaker 2 sits at index 1.
        m_voiceHosts[speaker - 1] = buildVoices(speaker);
        column->addWidget(new ConfigSheetSection(
            wTr(speaker == 1 ? Msg::sheetPodcastConfigVoiceOfSpeaker1 : Msg::sheetPodcastConfigVoiceOfSpeaker2),
            m_voiceHosts[speaker - 1]));
    }

    m_instruction = new CollapsedTextField({
        .controller = m_document,
        .label = wTr(Msg::detailsPreferenceCustomizeInstruction),
        .placeholderBuilder =
            [] {
                return new CollapsedTextFieldPlaceholder(wTr(Msg::sheetPodcastConfigExample),
                    { wTr(Msg::sheetPodcastConfigExample1), wTr(Msg::sheetPodcastConfigExample2) });
            },
    });
    m_instruction->setObjectName(QStringLiteral("instruction"));
    column->addWidget(new ConfigSheetSection(wTr(Msg::detailsPreferenceInstruction), m_instruction));
    // The signal covers the whole application, so moves between unrelated widgets arrive here too.
    // The null test matters: old or now is null when focus comes from or goes to nothing, and
    // would otherwise match a field that does not exist.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        QWidget* field = m_instruction->field();
        if (field && (old == field || now == field))
            onFocusChanged();
    });
    // Has to follow the creation of the style cards, the two holders and the voice tiles, since
    // rebuild() uses them without checking for null.
    rebuild();

    m_layout = new ConfigSheetLayout({ .title = m_title,
        .child = body,
        .scrollController = m_scroll,
        .onGenerate =
            [self] {
                if (self)
                    self->handleSubmit();
            } });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layout);
}

// A missing key or a value that is not a string reads as an empty string, so callers need no check
// of their own.
QString PodcastConfigSheet::text(const char* key) const
{
    const auto it = m_data.find(key);
    if (it == m_data.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

QString PodcastConfigSheet::lengthLabel() const
{
    for (const WOptionItem& option : LengthData::instance().options()) {
        if (option.id == text("length"))
            return LengthData::label(option);
    }
    // A length id that is not among the options gives an empty label; unlike the language there is
    // no fallback.
    return {};
}

QString PodcastConfigSheet::languageLabel() const
{
    const QString id = text("language");
    for (const CatalogOption& option : LanguageData::instance().transcriptLanguages()) {
        if (option.id == id)
            return option.name;
    }
    // Only the label falls back; the id in m_data stays as it is.
    return LanguageData::instance().fallbackLanguage().name;
}

// The speaker has to be 1 or 2, as the index is not checked.
QList<TAudioOption*> PodcastConfigSheet::voiceTiles(int speaker) const
{
    return m_voiceTiles[speaker - 1];
}

// Runs once per speaker. Later changes of the voice only switch the selected state of these tiles
// in rebuild(), so the tiles themselves are kept.
QWidget* PodcastConfigSheet::buildVoices(int speaker)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    const int gap = podcastSheetPx(screen.w(10));
    layout->setHorizontalSpacing(gap);
    layout->setVerticalSpacing(gap);
    const WTextStyle style = myTextTheme().mainbodyMedium.copyWith(
        { .fontSize = screen.sp(14), .height = 1.5, .color = myColorTheme().text });
    const QList<PodcastRole> roles = PodcastData::instance().visibleRoles();
    const char* key = podcastVoiceKey(speaker);
    QPointer<PodcastConfigSheet> self(this);
    for (int i = 0; i < roles.size(); ++i) {
        // Copied so that the tap callback owns the id after the local role list is gone.
        const QString id = roles.at(i).id;
        auto* tile = new TAudioOption(
            [self, key, id] {
                if (self)
                    self->setValue(key, id);
            },
            id == text(key), roles.at(i).name, roles.at(i).preview_audio, style);
        tile->setObjectName(QStringLiteral("voice%1_%2").arg(speaker).arg(id));
        m_voiceTiles[speaker - 1].append(tile);
        // Fills two columns row by row: the tile with i = 3 lands in row 1, column 1.
        layout->addWidget(tile, i / 2, i % 2);
    }
    // Equal stretch shares spare width evenly between the two columns.
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    return grid;
}

// Stores the value as a string, the only type text() reads back. The key should be one that
// initialData() sets, since an unknown one would be added to the submitted map.
void PodcastConfigSheet::setValue(const char* key, const QString& value)
{
    m_data[key] = value.toStdString();
    rebuild();
}

void PodcastConfigSheet::rebuild()
{
    QPointer<PodcastConfigSheet> self(this);
    m_styles->setSelectedId(text("format"));
    // A select gets its label when it is made, so a new one is built for each change. The member
    // points to the newest, and a pointer kept from before a setValue() call is out of date.
    m_lengthSelect = new WOptionSelect(
        lengthLabel(),
        [self] {
            if (self)
                spawn(self->handleTapLength(), QStringLiteral("PodcastConfigSheet.length"));
        },
        QStringLiteral("chevron.up.chevron.down"));
    m_lengthSelect->setObjectName(QStringLiteral("lengthSelect"));
    WLayoutItems::replace(m_lengthHost, m_lengthSelect);
    m_languageSelect = new WOptionSelect(
        languageLabel(),
        [self] {
            if (self)
                spawn(self->handleTapLanguage(), QStringLiteral("PodcastConfigSheet.language"));
        },
        QStringLiteral("chevron.up.chevron.down"));
    m_languageSelect->setObjectName(QStringLiteral("languageSelect"));
    WLayoutItems::replace(m_languageHost, m_languageSelect);
    for (int speaker : { 1, 2 }) {
        const QString chosen = text(podcastVoiceKey(speaker));
        const QList<PodcastRole> roles = PodcastData::instance().visibleRoles();
        // Tiles and roles are matched by position, which relies on visibleRoles() keeping the
        // order it had when the tiles were built. The second bound stops the loop should the list
        // have become shorter.
        for (int i = 0; i < m_voiceTiles[speaker - 1].size() && i < roles.size(); ++i)
            m_voiceTiles[speaker - 1].at(i)->setSelected(roles.at(i).id == chosen);
    }
}

QCoro::Task<void> PodcastConfigSheet::handleTapLength()
{
    QPointer<PodcastConfigSheet> self(this);
    QList<WOptionItem> options;
    // The copies carry the same label that lengthLabel() puts on the select, so the list and the
    // sheet show the same words.
    for (const WOptionItem& option : LengthData::instance().options())
        options.append(option.copyWith(LengthData::label(option)));
    QCoro::Task<std::optional<QString>> choosing = PageSheets::showOptionsSheet(
        this, std::move(options), text("length"), wTr(Msg::sheetPodcastConfigAudioLength), true);
    const std::optional<QString> chosen = co_await std::move(choosing);
    // The sheet may have been closed during the wait, so members are reached only through the
    // guarded pointer. No choice leaves the length as it was.
    if (self && chosen)
        self->setValue("length", *chosen);
}

QCoro::Task<void> PodcastConfigSheet::handleTapLanguage()
{
    QPointer<PodcastConfigSheet> self(this);
    const QString id = text("language");
    // When the stored id is not in the list, the fallback language is preselected, so the list
    // marks the same language that languageLabel() shows.
    bool known = false;
    for (const CatalogOption& option : LanguageData::instance().transcriptLanguages())
        known = known || option.id == id;
    QCoro::Task<std::optional<QString>> choosing = PageSheets::showOptionsSheet(this,
        LanguageData::instance().transcriptLanguages(), known ? id : LanguageData::instance().fallbackLanguage().id,
        wTr(Msg::sheetRecordSettingsTranscriptionLanguage));
    const std::optional<QString> chosen = co_await std::move(choosing);
    // As with the length, a dismissed list or a sheet that is gone changes nothing.
    if (self && chosen)
        self->setValue("language", *chosen);
}

// Called both when the field gains and when it loses focus; the focus check after the delay sorts
// out the losses.
void PodcastConfigSheet::onFocusChanged()
{
    QPointer<PodcastConfigSheet> self(this);
    // After the next frame, then the delay: the field has grown by then.
    WUiClock::instance().singleShot(kFocusScrollDelayMs, this, [self] {
        // Focus may have moved on during the delay, and scrolling then would pull the sheet away
        // from where the user is now.
        if (!self || !self->m_instruction->field() || !self->m_instruction->field()->hasFocus())
            return;
        // The extent is read here and not before the delay, so it includes the height the field
        // has gained.
        self->m_scroll->animateTo(self->m_scroll->maxExtent(), kFocusScrollMs);
    });
}

void PodcastConfigSheet::handleSubmit()
{
    // Equal voices keep the sheet open with a message and leave the choices alone. Starting from
    // the defaults, picking Algenib for speaker 1 makes both voices Algenib and stops here.
    if (text("speaker_1_voice") == text("speaker_2_voice")) {
        spawn(WPageUtils::showInfo(this, wTr(Msg::sheetPodcastConfigDifferentVoices), QStringLiteral("Opps! 🙁")),
            QStringLiteral("PodcastConfigSheet.voices"));
        return;
    }
    // The map travels as a string because showOptionsSheet() takes a closing value of any other
    // type for a dismissal.
    WNavigatorUtils::safePop(this, QVariant(QString::fromStdString(m_data.dump())));
}

// Gives none when the sheet is dismissed. The options are parsed anew from the closing text, so
// they do not depend on the sheet still being there.
QCoro::Task<std::optional<OutputServices::Options>> PodcastConfigSheet::show(
    QWidget* context, std::optional<QString> title, PodcastConfigMode mode)
{
    auto* sheet = new PodcastConfigSheet(std::move(title), mode);
    QCoro::Task<std::optional<OutputServices::Options>> closing = showOptionsSheet(context, sheet);
    co_return co_await std::move(closing);
}
