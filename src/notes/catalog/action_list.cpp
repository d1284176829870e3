/*
 * Supplies the role options and the quick actions from two singletons built on first use.
 * ActionList turns the static rows into items kept in a hash by id; a role then selects a list of
 * ids, and each id is looked up in that hash. The hash has no order of its own, so the order shown
 * comes from the id lists, not from the rows.
 */
#include "notes/catalog/action_list.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/user_provider_extension.h"
#include "kit/w_i18n.h"
#include "notes/catalog/catalog_option_rows.h"

namespace {

// Static data for one quick action. Title and description are message keys, translated when the
// ActionList constructor turns the row into an ActionItem.
struct ActionListRow {
    const char* id;
    QLatin1StringView title;
    QLatin1StringView description;
    const char* icon;
    // A hidden row stays in m_items but listForRole drops it: "brainrot" is named for every role,
    // so the default list of ten ids gives nine items.
    bool hidden = false;
};

// Emoji that fonts draw without colours of their own (black on any background) are our SVG
// glyphs instead, tinted with the text colour where they are shown.
constexpr ActionListRow actionListRows[] = {
    { "brainrot", Msg::widgetsActionPopupBrainrotTitle, Msg::widgetsActionPopupBrainrotDescription, "\U0001F9E0",
        true },
    { "podcast", Msg::widgetsActionPopupPodcastTitle, Msg::widgetsActionPopupPodcastDescription, "\U0001F50A" },
    { "template", Msg::widgetsActionPopupTemplateTitle, Msg::widgetsActionPopupTemplateDescription, "\u2795" },
    { "summary", Msg::widgetsActionPopupSummaryTitle, Msg::widgetsActionPopupSummaryDescription, "\U0001F4DD" },
    { "meeting", Msg::widgetsActionPopupMeetingTitle, Msg::widgetsActionPopupMeetingDescription, "\U0001F4CB" },
    { "study", Msg::widgetsActionPopupStudyTitle, Msg::widgetsActionPopupStudyDescription, "\U0001F4D6" },
    { "quotes", Msg::widgetsActionPopupQuotesTitle, Msg::widgetsActionPopupQuotesDescription, "\U0001F399\uFE0F" },
    { "quiz", Msg::widgetsActionPopupQuizTitle, Msg::widgetsActionPopupQuizDescription, "svgs/templates/quiz.svg" },
    { "flash", Msg::widgetsActionPopupFlashTitle, Msg::widgetsActionPopupFlashDescription, "\U0001F4DA" },
    { "todo", Msg::widgetsActionPopupTodoTitle, Msg::widgetsActionPopupTodoDescription, "images/todo.webp" },
    { "study_material", Msg::widgetsActionPopupStudyMaterialTitle, Msg::widgetsActionPopupStudyMaterialDescription,
        "\U0001F58D\uFE0F" },
    { "task_assignment", Msg::widgetsActionPopupTaskAssignmentTitle, Msg::widgetsActionPopupTaskAssignmentDescription,
        "\U0001F4CC" },
    { "bulleted", Msg::widgetsActionPopupBulletTitle, Msg::widgetsActionPopupBulletDescription, "\U0001F58A\uFE0F" },
    { "email", Msg::widgetsActionPopupEmailTitle, Msg::widgetsActionPopupEmailDescription, "\U0001F4E7" },
    { "diagram", Msg::widgetsActionPopupDiagramTitle, Msg::widgetsActionPopupDiagramDescription, "\U0001F4C8" },
    { "conversation_log", Msg::widgetsActionPopupConversationLogTitle,
        Msg::widgetsActionPopupConversationLogDescription, "\U0001F5E3\uFE0F" },
    { "literature", Msg::widgetsActionPopupLiteratureTitle, Msg::widgetsActionPopupLiteratureDescription,
        "\U0001F4D3" },
    { "deep_dive", Msg::widgetsActionPopupDeepDiveTitle, Msg::widgetsActionPopupDeepDiveDescription, "\U0001F393" },
};

// Gives the ids in display order. Every id named here needs a row in actionListRows, or
// listForRole would add an empty item for it. The lists are function statics, so the returned
// reference stays valid after the call.
const QStringList& actionListForRole(const std::optional<QString>& role)
{
    static const QStringList defaultList
        = QString("summary meeting study quotes quiz flash todo podcast brainrot template").split(' ');
    static const QStringList businessList
        = QString("summary meeting bulleted task_assignment email todo podcast brainrot template").split(' ');
    static const QStringList researcherList
        = QString("summary literature deep_dive study_material diagram todo podcast brainrot template").split(' ');
    static const QStringList marketingList
        = QString("summary meeting diagram email conversation_log todo podcast brainrot template").split(' ');
    static const QStringList studentList
        = QString("summary study study_material quotes quiz flash podcast brainrot template").split(' ');
    // An empty optional equals no string, so a user without a role falls through to the default
    // list, as does "other". The comparison is case sensitive.
    if (role == QLatin1String("student"))
        return studentList;
    if (role == QLatin1String("marketing"))
        return marketingList;
    if (role == QLatin1String("researcher"))
        return researcherList;
    if (role == QLatin1String("business"))
        return businessList;
    return defaultList;
}

} // namespace

RoleData& RoleData::instance()
{
    static RoleData data;
    return data;
}

// Apart from "other", these ids are compared as plain text in actionListForRole; renaming one here
// alone would silently give that role the default list.
RoleData::RoleData()
    : m_list(catalogOptionRows({ { "student", Msg::roleStudent }, { "business", Msg::roleBusiness },
        { "marketing", Msg::roleMarketing }, { "researcher", Msg::roleResearcher }, { "other", Msg::roleOther } }))
{ }

ActionList& ActionList::instance()
{
    static ActionList list;
    return list;
}

ActionList::ActionList()
{
    for (const ActionListRow& row : actionListRows) {
        ActionItem item;
        item.id = QLatin1String(row.id);
        item.title = wTr(row.title);
        // The description key fills prompt; the item's own description stays unset for quick
        // actions.
        item.prompt = wTr(row.description);
        item.icon = QString::fromUtf8(row.icon);
        item.isHidden = row.hidden;
        item.isEditable = true;
        m_items.insert(item.id, item);
    }
}

std::optional<QString> ActionList::currentRole()
{
    // Read on each call, so list() follows a change of role without rebuilding m_items.
    return UserProviderExtension::roleId();
}

QList<ActionItem> ActionList::list() const
{
    return listForRole(currentRole());
}

QList<ActionItem> ActionList::listForRole(const std::optional<QString>& role) const
{
    QList<ActionItem> items;
    for (const QString& id : actionListForRole(role)) {
        // The const lookup inserts nothing: an unknown id gives a default item, which is not
        // hidden and so would pass the test below.
        const ActionItem& item = m_items[id];
        if (!item.isHidden)
            items.append(item);
    }
    return items;
}
