#include "notes/catalog/template_list.h"

#include "data/catalog/app_message_keys.h"
#include "kit/w_i18n.h"
#include "notes/catalog/catalog_option_rows.h"
#include "notes/store/template_provider.h"

#include <optional>

namespace {

// The message keys of a template's texts.
struct TemplateTexts {
    QLatin1StringView title;
    // Becomes the item's prompt, whereas ActionList fills that same field from a description key.
    QLatin1StringView prompt;
    QLatin1StringView description;
};

// One catalogue entry as static data. The order of the rows is the order of list(), and it also
// decides which entry wins when getActionItem matches by prefix.
struct TemplateListRow {
    const char* id;
    // Null for the fixed entries, whose category is set in templateListFixedItem instead.
    const char* category;
    const char* icon;
    // Having no texts is what marks a row as a fixed entry: list() then reads nothing but its id,
    // so its null category and icon are never used.
    std::optional<TemplateTexts> texts; // none for the fixed entries
    // Copied to isHidden only; the entry still appears in list(), and callers that show the list
    // have to filter it themselves.
    bool hidden = false;
};

// Rows 17 to 19 stand for the fixed entries and are taken from the instance. Emoji that fonts
// draw without colours of their own (black on any background) are our SVG glyphs instead.
constexpr TemplateListRow templateListRows[] = {
    { "auto_pilot", "_customized", "\U0001F4D6",
        TemplateTexts { Msg::widgetsActionPopupAutoPilotTitle, Msg::widgetsActionPopupAutoPilotPrompt,
            Msg::widgetsActionPopupAutoPilotDescription } },
    { "study", "study", "\U0001F4D6",
        TemplateTexts { Msg::widgetsActionPopupStudyNotesTitle, Msg::widgetsActionPopupStudyNotesPrompt,
            Msg::widgetsActionPopupStudyNotesDescription } },
    { "problem", "study", "\U0001F680",
        TemplateTexts { Msg::widgetsActionPopupProblemTitle, Msg::widgetsActionPopupProblemPrompt,
            Msg::widgetsActionPopupProblemDescription } },
    { "knowledge", "study", "\u2B50\uFE0F",
        TemplateTexts { Msg::widgetsActionPopupKnowledgeTitle, Msg::widgetsActionPopupKnowledgePrompt,
            Msg::widgetsActionPopupKnowledgeDescription } },
    { "bulleted", "study", "\U0001F58A\uFE0F",
        TemplateTexts { Msg::widgetsActionPopupBulletTitle, Msg::widgetsActionPopupBulletPrompt,
            Msg::widgetsActionPopupBulletDescription } },
    { "cornell", "study", "\U0001F3EB",
        TemplateTexts { Msg::widgetsActionPopupCornellTitle, Msg::widgetsActionPopupCornellPrompt,
            Msg::widgetsActionPopupCornellDescription } },
    { "study_material", "study", "\U0001F58D\uFE0F",
        TemplateTexts { Msg::widgetsActionPopupStudyMaterialTitle, Msg::widgetsActionPopupStudyMaterialPrompt,
            Msg::widgetsActionPopupStudyMaterialDescription } },
    { "adhd_exercise", "study", "\U0001F419",
        TemplateTexts { Msg::widgetsActionPopupAdhdExerciseTitle, Msg::widgetsActionPopupAdhdExercisePrompt,
            Msg::widgetsActionPopupAdhdExerciseDescription },
        true },
    { "interactive_class", "study", "\U0001F392",
        TemplateTexts { Msg::widgetsActionPopupInteractiveClassTitle, Msg::widgetsActionPopupInteractiveClassPrompt,
            Msg::widgetsActionPopupInteractiveClassDescription } },
    { "university_lecture", "study", "\U0001F3EB",
        TemplateTexts { Msg::widgetsActionPopupUniversityLectureTitle, Msg::widgetsActionPopupUniversityLecturePrompt,
            Msg::widgetsActionPopupUniversityLectureDescription } },
    { "feynman", "study", "\U0001F9E0",
        TemplateTexts { Msg::widgetsActionPopupFeynmanTitle, Msg::widgetsActionPopupFeynmanPrompt,
            Msg::widgetsActionPopupFeynmanDescription } },
    { "zettelkasten", "study", "\U0001F310",
        TemplateTexts { Msg::widgetsActionPopupZettelkastenTitle, Msg::widgetsActionPopupZettelkastenPrompt,
            Msg::widgetsActionPopupZettelkastenDescription } },
    { "layman", "study", "\U0001F468\u200D\U0001F3EB",
        TemplateTexts { Msg::widgetsActionPopupLaymanTitle, Msg::widgetsActionPopupLaymanPrompt,
            Msg::widgetsActionPopupLaymanDescription } },
    { "reading", "study", "\U0001F4DA",
        TemplateTexts { Msg::widgetsActionPopupReadingTitle, Msg::widgetsActionPopupReadingPrompt,
            Msg::widgetsActionPopupReadingDescription } },
    { "lesson", "study", "\U0001F9D1\u200D\U0001F3EB",
        TemplateTexts { Msg::widgetsActionPopupLessonTitle, Msg::widgetsActionPopupLessonPrompt,
            Msg::widgetsActionPopupLessonDescription } },
    { "weekly", "study", "\U0001F5D3\uFE0F",
        TemplateTexts { Msg::widgetsActionPopupWeeklyTitle, Msg::widgetsActionPopupWeeklyPrompt,
            Msg::widgetsActionPopupWeeklyDescription } },
    { "quiz", nullptr, nullptr, std::nullopt },
    { "flash", nullptr, nullptr, std::nullopt },
    { "todo", nullptr, nullptr, std::nullopt },
    { "literature", "research", "\U0001F4D3",
        TemplateTexts { Msg::widgetsActionPopupLiteratureTitle, Msg::widgetsActionPopupLiteraturePrompt,
            Msg::widgetsActionPopupLiteratureDescription } },
    { "deep_dive", "research", "\U0001F393",
        TemplateTexts { Msg::widgetsActionPopupDeepDiveTitle, Msg::widgetsActionPopupDeepDivePrompt,
            Msg::widgetsActionPopupDeepDiveDescription } },
    { "case", "research", "\U0001F50E",
        TemplateTexts { Msg::widgetsActionPopupCaseTitle, Msg::widgetsActionPopupCasePrompt,
            Msg::widgetsActionPopupCaseDescription } },
    { "socratic", "research", "\U0001F468\u200D\U0001F3EB",
        TemplateTexts { Msg::widgetsActionPopupSocraticTitle, Msg::widgetsActionPopupSocraticPrompt,
            Msg::widgetsActionPopupSocraticDescription } },
    { "swot", "research", "\U0001F4CA",
        TemplateTexts { Msg::widgetsActionPopupSwotTitle, Msg::widgetsActionPopupSwotPrompt,
            Msg::widgetsActionPopupSwotDescription } },
    { "faq", "research", "svgs/templates/faq.svg",
        TemplateTexts { Msg::widgetsActionPopupFaqTitle, Msg::widgetsActionPopupFaqPrompt,
            Msg::widgetsActionPopupFaqDescription } },
    { "diagram", "research", "\U0001F4C8",
        TemplateTexts { Msg::widgetsActionPopupDiagramTitle, Msg::widgetsActionPopupDiagramPrompt,
            Msg::widgetsActionPopupDiagramDescription } },
    { "meeting", "meeting", "\U0001F4CB",
        TemplateTexts { Msg::widgetsActionPopupMeetingSummaryTitle, Msg::widgetsActionPopupMeetingSummaryPrompt,
            Msg::widgetsActionPopupMeetingSummaryDescription } },
    { "email", "meeting", "\U0001F4E7",
        TemplateTexts { Msg::widgetsActionPopupEmailTitle, Msg::widgetsActionPopupEmailPrompt,
            Msg::widgetsActionPopupEmailDescription } },
    { "secretary", "meeting", "\U0001F9D1\u200D\U0001F4BC",
        TemplateTexts { Msg::widgetsActionPopupMeetingSecretaryTitle, Msg::widgetsActionPopupMeetingSecretaryPrompt,
            Msg::widgetsActionPopupMeetingSecretaryDescription } },
    { "detailed_report", "meeting", "\U0001F5DE\uFE0F",
        TemplateTexts { Msg::widgetsActionPopupDetailedReportTitle, Msg::widgetsActionPopupDetailedReportPrompt,
            Msg::widgetsActionPopupDetailedReportDescription } },
    { "task_assignment", "meeting", "\U0001F4CC",
        TemplateTexts { Msg::widgetsActionPopupTaskAssignmentTitle, Msg::widgetsActionPopupTaskAssignmentPrompt,
            Msg::widgetsActionPopupTaskAssignmentDescription } },
    { "presentation", "meeting", "\U0001F3AF",
        TemplateTexts { Msg::widgetsActionPopupPresentationTitle, Msg::widgetsActionPopupPresentationPrompt,
            Msg::widgetsActionPopupPresentationDescription } },
    { "1_to_1_meeting", "interview", "\U0001F5E3\uFE0F",
        TemplateTexts { Msg::widgetsActionPopupOneToOneMeetingTitle, Msg::widgetsActionPopupOneToOneMeetingPrompt,
            Msg::widgetsActionPopupOneToOneMeetingDescription } },
    { "stand_up_meeting", "meeting", "\U0001F4E2",
        TemplateTexts { Msg::widgetsActionPopupStandupTitle, Msg::widgetsActionPopupStandupPrompt,
            Msg::widgetsActionPopupStandupDescription } },
    { "interview", "interview", "\U0001F4AC",
        TemplateTexts { Msg::widgetsActionPopupInterviewNoteTitle, Msg::widgetsActionPopupInterviewNotePrompt,
            Msg::widgetsActionPopupInterviewNoteDescription } },
    { "job_interview", "interview", "\U0001F4BC",
        TemplateTexts { Msg::widgetsActionPopupJobInterviewTitle, Msg::widgetsActionPopupJobInterviewPrompt,
            Msg::widgetsActionPopupJobInterviewDescription } },
    { "panel_discussion", "interview", "\U0001F441\uFE0F\u200D\U0001F5E8\uFE0F",
        TemplateTexts { Msg::widgetsActionPopupPanelDiscussionTitle, Msg::widgetsActionPopupPanelDiscussionPrompt,
            Msg::widgetsActionPopupPanelDiscussionDescription } },
    { "autobiography", "interview", "\U0001F4D9",
        TemplateTexts { Msg::widgetsActionPopupAutobiographyTitle, Msg::widgetsActionPopupAutobiographyPrompt,
            Msg::widgetsActionPopupAutobiographyDescription } },
    { "conversation_log", "interview", "\U0001F5E3\uFE0F",
        TemplateTexts { Msg::widgetsActionPopupConversationLogTitle, Msg::widgetsActionPopupConversationLogPrompt,
            Msg::widgetsActionPopupConversationLogDescription } },
    { "brain", "meeting", "\U0001F9E0",
        TemplateTexts { Msg::widgetsActionPopupBrainstormTitle, Msg::widgetsActionPopupBrainstormPrompt,
            Msg::widgetsActionPopupBrainstormDescription } },
    { "discussion", "meeting", "\U0001F5E3\uFE0F",
        TemplateTexts { Msg::widgetsActionPopupDiscussionTitle, Msg::widgetsActionPopupDiscussionPrompt,
            Msg::widgetsActionPopupDiscussionDescription } },
    { "consulting", "meeting", "\U0001F9F7",
        TemplateTexts { Msg::widgetsActionPopupConsultingTitle, Msg::widgetsActionPopupConsultingPrompt,
            Msg::widgetsActionPopupConsultingDescription } },
    { "project_kickoff", "meeting", "\U0001F680",
        TemplateTexts { Msg::widgetsActionPopupProjectTitle, Msg::widgetsActionPopupProjectPrompt,
            Msg::widgetsActionPopupProjectDescription } },
    { "project_sync", "meeting", "\U0001F504",
        TemplateTexts { Msg::widgetsActionPopupProjectSyncTitle, Msg::widgetsActionPopupProjectSyncPrompt,
            Msg::widgetsActionPopupProjectSyncDescription } },
    { "dictation", "creation", "\U0001F440",
        TemplateTexts { Msg::widgetsActionPopupDictationTitle, Msg::widgetsActionPopupDictationPrompt,
            Msg::widgetsActionPopupDictationDescription } },
    { "table", "creation", "\U0001F4D1",
        TemplateTexts { Msg::widgetsActionPopupTableTitle, Msg::widgetsActionPopupTablePrompt,
            Msg::widgetsActionPopupTableDescription } },
    { "magazine", "creation", "\U0001F307",
        TemplateTexts { Msg::widgetsActionPopupMagazineTitle, Msg::widgetsActionPopupMagazinePrompt,
            Msg::widgetsActionPopupMagazineDescription } },
    { "resume", "creation", "\U0001F9F7",
        TemplateTexts { Msg::widgetsActionPopupResumeTitle, Msg::widgetsActionPopupResumePrompt,
            Msg::widgetsActionPopupResumeDescription } },
    { "diary", "creation", "\U0001F4D4",
        TemplateTexts { Msg::widgetsActionPopupDiaryTitle, Msg::widgetsActionPopupDiaryPrompt,
            Msg::widgetsActionPopupDiaryDescription } },
    { "blog", "creation", "\U0001F4F8",
        TemplateTexts { Msg::widgetsActionPopupBlogTitle, Msg::widgetsActionPopupBlogPrompt,
            Msg::widgetsActionPopupBlogDescription } },
    { "video", "creation", "\U0001F4F9",
        TemplateTexts { Msg::widgetsActionPopupVideoTitle, Msg::widgetsActionPopupVideoPrompt,
            Msg::widgetsActionPopupVideoDescription } },
    { "blooper", "creation", "\U0001F3AD",
        TemplateTexts { Msg::widgetsActionPopupBlooperTitle, Msg::widgetsActionPopupBlooperPrompt,
            Msg::widgetsActionPopupBlooperDescription } },
};

// Builds an entry that has no prompt and is not editable, since both fields keep their defaults.
// The description goes to description here, unlike in ActionList, where the same message keys fill
// prompt.
ActionItem templateListFixedItem(
    const char* id, QLatin1StringView title, QLatin1StringView description, const char* icon)
{
    ActionItem item;
    item.id = QLatin1String(id);
    item.title = wTr(title);
    item.description = wTr(description);
    item.category = QStringLiteral("study");
    item.icon = QString::fromUtf8(icon);
    return item;
}

} // namespace

TemplateList& TemplateList::instance()
{
    static TemplateList list;
    return list;
}

// The three fixed entries are built once, with the instance, and list() puts copies of them where
// their rows stand.
TemplateList::TemplateList()
    : m_quizItem(templateListFixedItem(
        "quiz", Msg::widgetsActionPopupQuizTitle, Msg::widgetsActionPopupQuizDescription, "svgs/templates/quiz.svg"))
    , m_flashItem(templateListFixedItem(
          "flash", Msg::widgetsActionPopupFlashTitle, Msg::widgetsActionPopupFlashDescription, "\U0001F4DA"))
    , m_todoItem(templateListFixedItem(
          "todo", Msg::widgetsActionPopupTodoTitle, Msg::widgetsActionPopupTodoDescription, "images/todo.webp"))
{ }

// Builds and translates the whole catalogue again on each call, so the texts of ordinary rows
// follow the current locale. Hidden entries are included, which lets getActionItem find them too.
// Code that needs repeated lookups by id should use getActionItem, which keeps its own hash.
QList<ActionItem> TemplateList::list() const
{
    QList<ActionItem> items;
    items.reserve(std::size(templateListRows));
    for (const TemplateListRow& row : templateListRows) {
        const QLatin1String id(row.id);
        // This test must come before the code below, which reads through row.texts; doing that on
        // an empty optional is undefined behaviour.
        if (!row.texts) {
            items.append(id == QLatin1String("quiz") ? m_quizItem
                    : id == QLatin1String("flash")   ? m_flashItem
                                                     : m_todoItem);
            continue;
        }
        ActionItem item;
        item.id = id;
        item.title = wTr(row.texts->title);
        // Only the prompt is trimmed, so line breaks or spaces around the translated text do not
        // become part of it; title and description are taken as they come.
        item.prompt = wTr(row.texts->prompt).trimmed();
        item.description = wTr(row.texts->description);
        item.category = QLatin1String(row.category);
        item.icon = QString::fromUtf8(row.icon);
        item.isHidden = row.hidden;
        // Set for every ordinary row, so only the fixed entries are not editable. toActionItem
        // passes this on to the user templates based on them.
        item.isEditable = true;
        items.append(item);
    }
    return items;
}

// The ids must match the category strings in templateListRows. The "_customized" category of
// "auto_pilot" has no option here, so grouping by these options alone leaves that entry out.
QList<WOptionItem> TemplateList::categories() const
{
    return catalogOptionRows({ { "meeting", Msg::dataTemplateCategoriesMeeting },
        { "study", Msg::dataTemplateCategoriesStudy }, { "interview", Msg::dataTemplateCategoriesInterview },
        { "research", Msg::dataTemplateCategoriesResearch }, { "creation", Msg::dataTemplateCategoriesCreation } });
}

// Looks for the exact id first and for a prefix second; gives none when both fail. An empty type
// always gives none, because no catalogue id is empty. The method is const but refreshes the memo
// members, so calling it from several threads at once would need a lock.
std::optional<ActionItem> TemplateList::getActionItem(const QString& type) const
{
    QString key = type;
    // Cuts one suffix of seven characters: "study_copied" has twelve and becomes "study". With
    // "quiz_copied_copied" one suffix remains, the hash misses "quiz_copied", and the prefix
    // search below still finds "quiz".
    if (key.endsWith(QLatin1String("_copied")))
        key.chop(int(std::char_traits<char>::length("_copied")));
    const std::optional<WLocale> locale = WI18n::instance().locale();
    const QString localeName = locale ? locale->toString() : QString();
    // The hash holds translated texts, so it is valid for one locale name only. The first test is
    // needed as well: without a locale the name is empty and could equal an unset memo before any
    // hash was built.
    if (!m_idToActionItem || m_memoLocale != localeName) {
        m_memoLocale = localeName;
        QHash<QString, ActionItem> map;
        for (const ActionItem& item : list())
            map.insert(item.id, item);
        // Stored only once it is full; list() does not call back into this method, so the
        // half-built hash is never read.
        m_idToActionItem = std::move(map);
    }
    // The exact match has to come first: "study_material" also starts with "study", whose row
    // stands earlier, so the prefix search alone would return the wrong entry.
    if (const auto it = m_idToActionItem->constFind(key); it != m_idToActionItem->constEnd())
        return *it;
    // Walks the list and not the hash because the first match in row order has to win, and a hash
    // has no fixed order. For example, "email_2" is not an id but starts with "email" and gets
    // that entry. The result is a copy, as the list itself ends with the loop.
    for (const ActionItem& item : list())
        if (key.startsWith(item.id))
            return item;
    return std::nullopt;
}

ActionItem TemplateList::mapAction(const ActionItem& item) const
{
    // There may be no provider to ask; the entry is then returned as it is, and a user template
    // keeps its "custom_" request id.
    const TemplateProvider* store = TemplateProvider::find();
    if (!store)
        return item;
    for (const TemplateModel& userTemplate : store->list()) {
        // Entries made by toActionItem carry the template's number as decimal text, so the ids are
        // compared as text. A template without an id is skipped, and an entry with the id "null"
        // therefore matches nothing.
        if (!userTemplate.id || QString::number(*userTemplate.id) != item.id)
            continue;
        const QString type = userTemplate.type.value_or(QString());
        // Only the id and the flag change; title, icon and prompt stay those of the user's
        // template. The false is a given value, not a missing one, so copyWith does apply it and
        // requestId() drops the prefix.
        if (type == QLatin1String("quiz") || type == QLatin1String("flash") || type == QLatin1String("todo"))
            return item.copyWith({ .id = type, .isCustomized = false });
        // The matching template has been found and is of another type, so the search ends with the
        // entry unchanged.
        return item;
    }
    return item;
}

namespace TemplateModelExtension {

// Title and prompt come from the user's template, with an empty text for a missing one.
// Description, category and template_ stay unset, and the entry is visible even when the built-in
// one it is based on is hidden.
ActionItem toActionItem(const TemplateModel& template_)
{
    const TemplateList& catalogue = TemplateList::instance();
    // A missing or unknown type falls back to the first row, "auto_pilot", so there is always an
    // icon; this relies on the catalogue not being empty. The argument of value_or is evaluated
    // even when a match exists, so the whole list is built on each call.
    const ActionItem base
        = catalogue.getActionItem(template_.type.value_or(QString())).value_or(catalogue.list().first());
    ActionItem item;
    // The decimal form is what mapAction looks up later, so both places have to write the number
    // the same way.
    item.id = template_.id ? QString::number(*template_.id) : QStringLiteral("null");
    item.title = template_.title.value_or(QString());
    item.icon = base.icon;
    item.prompt = template_.content.value_or(QString());
    // Makes requestId() add "custom_", which keeps the template's number apart from the built-in
    // note types: 42 is sent as "custom_42".
    item.isCustomized = true;
    item.isEditable = base.isEditable;
    return item;
}

} // namespace TemplateModelExtension
