#include "notes/catalog/template_list.h"

#include "kit/w_i18n.h"
#include "notes/catalog/catalog_option_rows.h"
#include "notes/store/template_provider.h"

namespace {

struct TemplateListRow {
    const char* id;
    const char* category;
    const char* icon;
    const char* stem; // message keys "widgets.action_popup." + stem + ".title" and so on
    bool hidden = false;
};

// Rows 17 to 19 stand for the fixed entries and are taken from the instance. Emoji that fonts
// draw without colours of their own (black on any background) are our SVG glyphs instead.
constexpr TemplateListRow templateListRows[] = {
    { "auto_pilot", "_customized", "\U0001F4D6", "auto_pilot" },
    { "study", "study", "\U0001F4D6", "study_notes" },
    { "problem", "study", "\U0001F680", "problem" },
    { "knowledge", "study", "\u2B50\uFE0F", "knowledge" },
    { "bulleted", "study", "\U0001F58A\uFE0F", "bullet" },
    { "cornell", "study", "\U0001F3EB", "cornell" },
    { "study_material", "study", "\U0001F58D\uFE0F", "study_material" },
    { "adhd_exercise", "study", "\U0001F419", "adhd_exercise", true },
    { "interactive_class", "study", "\U0001F392", "interactive_class" },
    { "university_lecture", "study", "\U0001F3EB", "university_lecture" },
    { "feynman", "study", "\U0001F9E0", "feynman" },
    { "zettelkasten", "study", "\U0001F310", "zettelkasten" },
    { "layman", "study", "\U0001F468\u200D\U0001F3EB", "layman" },
    { "reading", "study", "\U0001F4DA", "reading" },
    { "lesson", "study", "\U0001F9D1\u200D\U0001F3EB", "lesson" },
    { "weekly", "study", "\U0001F5D3\uFE0F", "weekly" },
    { "quiz", nullptr, nullptr, nullptr },
    { "flash", nullptr, nullptr, nullptr },
    { "todo", nullptr, nullptr, nullptr },
    { "literature", "research", "\U0001F4D3", "literature" },
    { "deep_dive", "research", "\U0001F393", "deep_dive" },
    { "case", "research", "\U0001F50E", "case" },
    { "socratic", "research", "\U0001F468\u200D\U0001F3EB", "socratic" },
    { "swot", "research", "\U0001F4CA", "swot" },
    { "faq", "research", "svgs/templates/faq.svg", "faq" },
    { "diagram", "research", "\U0001F4C8", "diagram" },
    { "meeting", "meeting", "\U0001F4CB", "meeting_summary" },
    { "email", "meeting", "\U0001F4E7", "email" },
    { "secretary", "meeting", "\U0001F9D1\u200D\U0001F4BC", "meeting_secretary" },
    { "detailed_report", "meeting", "\U0001F5DE\uFE0F", "detailed_report" },
    { "task_assignment", "meeting", "\U0001F4CC", "task_assignment" },
    { "presentation", "meeting", "\U0001F3AF", "presentation" },
    { "1_to_1_meeting", "interview", "\U0001F5E3\uFE0F", "one_to_one_meeting" },
    { "stand_up_meeting", "meeting", "\U0001F4E2", "standup" },
    { "interview", "interview", "\U0001F4AC", "interview_note" },
    { "job_interview", "interview", "\U0001F4BC", "job_interview" },
    { "panel_discussion", "interview", "\U0001F441\uFE0F\u200D\U0001F5E8\uFE0F", "panel_discussion" },
    { "autobiography", "interview", "\U0001F4D9", "autobiography" },
    { "conversation_log", "interview", "\U0001F5E3\uFE0F", "conversation_log" },
    { "brain", "meeting", "\U0001F9E0", "brainstorm" },
    { "discussion", "meeting", "\U0001F5E3\uFE0F", "discussion" },
    { "consulting", "meeting", "\U0001F9F7", "consulting" },
    { "project_kickoff", "meeting", "\U0001F680", "project" },
    { "project_sync", "meeting", "\U0001F504", "project_sync" },
    { "dictation", "creation", "\U0001F440", "dictation" },
    { "table", "creation", "\U0001F4D1", "table" },
    { "magazine", "creation", "\U0001F307", "magazine" },
    { "resume", "creation", "\U0001F9F7", "resume" },
    { "diary", "creation", "\U0001F4D4", "diary" },
    { "blog", "creation", "\U0001F4F8", "blog" },
    { "video", "creation", "\U0001F4F9", "video" },
    { "blooper", "creation", "\U0001F3AD", "blooper" },
};

QString templateListText(const char* stem, const char* part)
{
    return wTr(QStringLiteral("widgets.action_popup.") + QLatin1String(stem) + QLatin1Char('.') + QLatin1String(part));
}

ActionItem templateListFixedItem(const char* id, const char* icon)
{
    ActionItem item;
    item.id = QLatin1String(id);
    item.title = templateListText(id, "title");
    item.description = templateListText(id, "description");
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

TemplateList::TemplateList()
    : m_quizItem(templateListFixedItem("quiz", "svgs/templates/quiz.svg"))
    , m_flashItem(templateListFixedItem("flash", "\U0001F4DA"))
    , m_todoItem(templateListFixedItem("todo", "images/todo.webp"))
{ }

QList<ActionItem> TemplateList::list() const
{
    QList<ActionItem> items;
    items.reserve(std::size(templateListRows));
    for (const TemplateListRow& row : templateListRows) {
        const QLatin1String id(row.id);
        if (!row.stem) {
            items.append(id == QLatin1String("quiz") ? m_quizItem
                    : id == QLatin1String("flash")   ? m_flashItem
                                                     : m_todoItem);
            continue;
        }
        ActionItem item;
        item.id = id;
        item.title = templateListText(row.stem, "title");
        item.prompt = templateListText(row.stem, "prompt").trimmed();
        item.description = templateListText(row.stem, "description");
        item.category = QLatin1String(row.category);
        item.icon = QString::fromUtf8(row.icon);
        item.isHidden = row.hidden;
        item.isEditable = true;
        items.append(item);
    }
    return items;
}

QList<WOptionItem> TemplateList::categories() const
{
    return catalogOptionRows(
        QStringLiteral("data.template.categories."), { "meeting", "study", "interview", "research", "creation" });
}

std::optional<ActionItem> TemplateList::getActionItem(const QString& type) const
{
    QString key = type;
    if (key.endsWith(QLatin1String("_copied")))
        key.chop(int(std::char_traits<char>::length("_copied")));
    const std::optional<WLocale> locale = WI18n::instance().locale();
    const QString localeName = locale ? locale->toString() : QString();
    if (!m_idToActionItem || m_memoLocale != localeName) {
        m_memoLocale = localeName;
        QHash<QString, ActionItem> map;
        for (const ActionItem& item : list())
            map.insert(item.id, item);
        m_idToActionItem = std::move(map);
    }
    if (const auto it = m_idToActionItem->constFind(key); it != m_idToActionItem->constEnd())
        return *it;
    for (const ActionItem& item : list())
        if (key.startsWith(item.id))
            return item;
    return std::nullopt;
}

ActionItem TemplateList::mapAction(const ActionItem& item) const
{
    const TemplateProvider* store = TemplateProvider::find();
    if (!store)
        return item;
    for (const TemplateModel& userTemplate : store->list()) {
        if (!userTemplate.id || QString::number(*userTemplate.id) != item.id)
            continue;
        const QString type = userTemplate.type.value_or(QString());
        if (type == QLatin1String("quiz") || type == QLatin1String("flash") || type == QLatin1String("todo"))
            return item.copyWith({ .id = type, .isCustomized = false });
        return item;
    }
    return item;
}

namespace TemplateModelExtension {

ActionItem toActionItem(const TemplateModel& template_)
{
    const TemplateList& catalogue = TemplateList::instance();
    const ActionItem base
        = catalogue.getActionItem(template_.type.value_or(QString())).value_or(catalogue.list().first());
    ActionItem item;
    item.id = template_.id ? QString::number(*template_.id) : QStringLiteral("null");
    item.title = template_.title.value_or(QString());
    item.icon = base.icon;
    item.prompt = template_.content.value_or(QString());
    item.isCustomized = true;
    item.isEditable = base.isEditable;
    return item;
}

} // namespace TemplateModelExtension
