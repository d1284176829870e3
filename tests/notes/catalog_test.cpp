/*
 * Checks the built-in templates, the user's own templates and the quick actions that depend on the
 * user's role. The three meet in `ActionItem`: the catalogue holds ready entries, a stored
 * `TemplateModel` is converted into one, and the role picks a list of them. Ids, order and counts
 * are compared literally, so a change to the catalogue has to be repeated here. Language, mounted
 * stores and the stored role are shared state, and several tests set them up in a certain order.
 */
#include "data/catalog/app_message_keys.h"
#include "data/catalog/data_resources.h"
#include "kit/user/w_user.h"
#include "kit/w_i18n.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "notes/catalog/action_list.h"
#include "notes/catalog/template_list.h"
#include "notes/store/template_provider.h"
#include "notes_fixture.h"
#include "support/wait.h"

#include <QMap>

using namespace notestest;

namespace {

// Reduces entries to their ids, so that order and membership can be compared as one joined string.
QStringList idsOf(const QList<ActionItem>& items)
{
    QStringList ids;
    for (const ActionItem& item : items)
        ids.append(item.id);
    return ids;
}

// Both the id and the type may be missing. The title and prompt are fixed, so a test can tell that
// they were carried over.
TemplateModel userTemplate(std::optional<qint64> id, std::optional<QString> type)
{
    TemplateModel model;
    model.id = id;
    model.type = std::move(type);
    model.title = QStringLiteral("Mine");
    model.content = QStringLiteral("My prompt");
    return model;
}

} // namespace

class CatalogTest : public NotesTest { };

// The categories add up to the total: 18 + 12 + 8 + 7 + 6 + 1 = 52. The single `_customized` entry
// stands outside the five that `categories()` offers.
TEST_F(CatalogTest, TemplateListHoldsFiftyTwoEntriesInFiveCategories)
{
    const QList<ActionItem> list = TemplateList::instance().list();
    ASSERT_EQ(list.size(), 52);
    QMap<QString, int> perCategory;
    int hidden = 0;
    for (const ActionItem& item : list) {
        // An entry without a category is counted under the empty string, which would make the
        // comparison of the maps fail.
        perCategory[item.category.value_or(QString())]++;
        hidden += item.isHidden;
        EXPECT_FALSE(item.title.isEmpty()) << item.id.toStdString();
        // Customized, pinned and linked to a template are states of a user's entry, so a built-in
        // one must start without them.
        EXPECT_FALSE(item.isCustomized || item.isPinned || item.template_) << item.id.toStdString();
    }
    EXPECT_EQ(perCategory,
        (QMap<QString, int> { { "study", 18 }, { "meeting", 12 }, { "creation", 8 }, { "research", 7 },
            { "interview", 6 }, { "_customized", 1 } }));
    EXPECT_EQ(hidden, 1);
    EXPECT_TRUE(list[7].isHidden);
    EXPECT_EQ(list[7].id, QStringLiteral("adhd_exercise"));

    // Entries 17 to 19 are the fixed ones: no prompt, not editable; every other entry has a
    // prompt of its own.
    EXPECT_EQ(list[16], TemplateList::instance().quizItem());
    EXPECT_EQ(list[17], TemplateList::instance().flashItem());
    EXPECT_EQ(list[18], TemplateList::instance().todoItem());
    for (int i = 0; i < list.size(); ++i) {
        // Indexes 16 to 18 are the entries called 17 to 19 above, which are counted from one.
        const bool fixed = i >= 16 && i <= 18;
        EXPECT_EQ(list[i].isEditable, !fixed) << i;
        EXPECT_EQ(list[i].prompt.isEmpty(), fixed) << i;
        // A prompt may not carry white space at either end.
        EXPECT_EQ(list[i].prompt, list[i].prompt.trimmed()) << i;
    }
    EXPECT_EQ(list[18].icon, QStringLiteral("images/todo.webp"));
    EXPECT_EQ(list[1].title, wTr(Msg::widgetsActionPopupStudyNotesTitle));
    EXPECT_EQ(list[26].id, QStringLiteral("meeting"));
    EXPECT_EQ(list[51].id, QStringLiteral("blooper"));

    QStringList categories;
    for (const WOptionItem& row : TemplateList::instance().categories())
        categories.append(row.id + QLatin1Char('=') + row.name);
    // The order is that of `categories()` itself: meeting comes first here, although study has
    // more entries.
    EXPECT_EQ(categories.join(','),
        QStringLiteral("meeting=Meeting,study=Study,interview=Interview,research=Research,creation=Creation"));
}

// The look-up removes a `_copied` ending and prefers an exact id. Failing that, it takes the first
// entry whose id begins the type: `study_material_v2` begins with both `study` and
// `study_material`, and `study` wins because it is earlier in the list.
TEST_F(CatalogTest, GetActionItemByTypeCopiedSuffixAndPrefix)
{
    const TemplateList& catalogue = TemplateList::instance();
    const std::pair<const char*, const char*> cases[] = {
        { "meeting_copied", "meeting" },
        { "meeting", "meeting" },
        { "study_material_v2", "study" }, // no exact hit: the first prefix in list order
        { "study_material", "study_material" },
        { "brainstorming", "brain" },
        { "quiz_copied", "quiz" },
    };
    for (const auto& [type, id] : cases) {
        const auto item = catalogue.getActionItem(QString::fromLatin1(type));
        ASSERT_TRUE(item) << type;
        EXPECT_EQ(item->id, QString::fromLatin1(id)) << type;
    }
    // The empty type must give nothing rather than fall through to some entry.
    EXPECT_EQ(catalogue.getActionItem(QString()), std::nullopt);
    EXPECT_EQ(catalogue.getActionItem(QStringLiteral("zzz")), std::nullopt);
    EXPECT_EQ(catalogue.getActionItem(QStringLiteral("meeting_copied"))->category, QStringLiteral("meeting"));
}

// The entries found by type carry the texts of the current language, not of the first look-up.
TEST_F(CatalogTest, GetActionItemFollowsALanguageChange)
{
    initKitResources();
    initDataResources();
    const TemplateList& catalogue = TemplateList::instance();
    // The first look-up has to happen without a language. If the titles were kept from that
    // moment, the English one below would come out the same.
    WI18n::instance().resetForTesting();
    const QString untranslated = catalogue.getActionItem(QStringLiteral("meeting"))->title;
    testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    const QString english = catalogue.getActionItem(QStringLiteral("meeting"))->title;
    // Going back shows that the texts follow in both directions, not just on the first change.
    WI18n::instance().resetForTesting();
    EXPECT_NE(english, untranslated);
    EXPECT_EQ(catalogue.getActionItem(QStringLiteral("meeting"))->title, untranslated);
}

// Converting a user's template gives an entry with the template's number as its id, such as 42,
// and `custom_42` as its request id. `mapAction` then replaces the entry by the built-in action if
// the mounted store knows it as one of the fixed types.
TEST_F(CatalogTest, UserTemplatesBecomeEntriesAndMapOntoFixedActions)
{
    using TemplateModelExtension::toActionItem;
    const ActionItem plain = toActionItem(userTemplate(42, std::nullopt));
    EXPECT_EQ(plain.id, QStringLiteral("42"));
    EXPECT_EQ(plain.title, QStringLiteral("Mine"));
    EXPECT_EQ(plain.prompt, QStringLiteral("My prompt"));
    EXPECT_EQ(plain.icon, QString::fromUtf8("\U0001F4D6"));
    EXPECT_TRUE(plain.isEditable);
    EXPECT_TRUE(plain.isCustomized);
    EXPECT_FALSE(plain.description || plain.category || plain.template_);
    EXPECT_EQ(plain.requestId(), QStringLiteral("custom_42"));
    EXPECT_FALSE(plain.isQuiz());

    // A fixed type takes away editing and brings the built-in icon, even though the entry was made
    // from a user's template.
    for (const char* fixed : { "quiz", "flash", "todo" }) {
        const ActionItem item = toActionItem(userTemplate(7, QString::fromLatin1(fixed)));
        EXPECT_FALSE(item.isEditable) << fixed;
        EXPECT_EQ(item.icon, TemplateList::instance().getActionItem(QString::fromLatin1(fixed))->icon) << fixed;
    }
    // A template without an id gets the text `null` as its id, not an empty string.
    EXPECT_EQ(toActionItem(userTemplate(std::nullopt, QStringLiteral("meeting"))).id, QStringLiteral("null"));

    const ActionItem todoEntry = toActionItem(userTemplate(8, QStringLiteral("todo")));
    const ActionItem meetingEntry = toActionItem(userTemplate(9, QStringLiteral("meeting")));
    const ActionItem quizEntry = toActionItem(userTemplate(10, QStringLiteral("quiz")));
    // No template store mounted: unchanged.
    EXPECT_EQ(TemplateList::instance().mapAction(todoEntry), todoEntry);

    TemplateProvider store;
    // The ids 8, 9 and 10 are those of the entries converted above, so the store and the entries
    // speak of the same templates.
    store.setList({ userTemplate(8, QStringLiteral("todo")), userTemplate(9, QStringLiteral("meeting")),
        userTemplate(10, QStringLiteral("quiz")) });
    WKeys::instance().mount(&store);
    const ActionItem mappedTodo = TemplateList::instance().mapAction(todoEntry);
    EXPECT_EQ(mappedTodo.id, QStringLiteral("todo"));
    EXPECT_FALSE(mappedTodo.isCustomized);
    EXPECT_TRUE(mappedTodo.isTodo());
    EXPECT_EQ(mappedTodo.requestId(), QStringLiteral("todo"));
    // Meeting is a built-in type but not a fixed one, so the user's entry stays as it is.
    EXPECT_EQ(TemplateList::instance().mapAction(meetingEntry), meetingEntry);
    EXPECT_TRUE(TemplateList::instance().mapAction(quizEntry).isQuiz());
    // The entry passed in is left alone. Code that asks `isQuiz()` about a user's template has to
    // ask the mapped entry.
    EXPECT_FALSE(quizEntry.isQuiz());
    // The store is a local variable that was mounted by address, so it has to be taken out before
    // it goes out of scope.
    WKeys::instance().unmount(&store);

    // Fields that are not named keep their values, and an empty set of changes gives an equal
    // entry.
    const ActionItem copy = plain.copyWith({ .category = QStringLiteral("_customized"), .isPinned = true });
    EXPECT_EQ(copy.category, QStringLiteral("_customized"));
    EXPECT_TRUE(copy.isPinned);
    EXPECT_EQ(copy.id, plain.id);
    EXPECT_EQ(copy.copyWith({}), copy);
}

// Roles are matched exactly: `Student` with a capital gets the default list, as do `other` and a
// missing role.
TEST_F(CatalogTest, QuickActionsFollowTheRole)
{
    const ActionList& actions = ActionList::instance();
    const QString defaults = QStringLiteral("summary,meeting,study,quotes,quiz,flash,todo,podcast,template");
    const std::pair<std::optional<QString>, QString> cases[] = {
        { std::nullopt, defaults },
        { QStringLiteral("other"), defaults },
        { QStringLiteral("Student"), defaults },
        { QStringLiteral("student"),
            QStringLiteral("summary,study,study_material,quotes,quiz,flash,podcast,template") },
        { QStringLiteral("business"),
            QStringLiteral("summary,meeting,bulleted,task_assignment,email,todo,podcast,template") },
        { QStringLiteral("researcher"),
            QStringLiteral("summary,literature,deep_dive,study_material,diagram,todo,podcast,template") },
        { QStringLiteral("marketing"),
            QStringLiteral("summary,meeting,diagram,email,conversation_log,todo,podcast,template") },
    };
    for (const auto& [role, ids] : cases)
        EXPECT_EQ(idsOf(actions.listForRole(role)).join(','), ids) << role.value_or("none").toStdString();

    const QList<ActionItem> list = actions.listForRole(QStringLiteral("business"));
    const ActionItem& meeting = list[1];
    EXPECT_EQ(meeting.title, wTr(Msg::widgetsActionPopupMeetingTitle));
    // For a quick action the text under the description key serves as the prompt, while the
    // entry's own description stays empty.
    EXPECT_EQ(meeting.prompt, wTr(Msg::widgetsActionPopupMeetingDescription));
    EXPECT_FALSE(meeting.description || meeting.category);
    EXPECT_TRUE(meeting.isEditable);
    EXPECT_EQ(meeting.requestId(), QStringLiteral("meeting"));
    EXPECT_EQ(list[2].title, wTr(Msg::widgetsActionPopupBulletTitle));

    QStringList roles;
    for (const WOptionItem& row : RoleData::instance().list())
        roles.append(row.id + QLatin1Char('=') + row.name);
    EXPECT_EQ(roles.join(','),
        QStringLiteral("student=Student,business=Business,marketing=Marketing,researcher=Researcher,other=Other"));
}

// The steps go through the sources in turn: no holder, a holder without a user, a stored role, a
// user with a role, and a user without one.
TEST_F(CatalogTest, TheRoleComesFromTheUserHolderOrTheStoredPreference)
{
    EXPECT_EQ(ActionList::currentRole(), std::nullopt);
    WUserProvider& users = mountUser();
    EXPECT_EQ(ActionList::currentRole(), std::nullopt);
    testsupport::await(WStorageUtils::putString(QStringLiteral("user_role"), QStringLiteral("researcher")));
    EXPECT_EQ(ActionList::currentRole(), QStringLiteral("researcher"));
    // Eight entries belong to the stored researcher role. The default list would have nine.
    EXPECT_EQ(ActionList::instance().list().size(), 8);

    WUser user;
    user.id = 1;
    user.role = QStringLiteral("student");
    users.setUser(user);
    EXPECT_EQ(ActionList::currentRole(), QStringLiteral("student"));
    EXPECT_FALSE(idsOf(ActionList::instance().list()).contains(QStringLiteral("todo")));

    // A signed-in user without a role does not fall back to the stored one.
    user.role.reset();
    users.setUser(user);
    EXPECT_EQ(ActionList::currentRole(), std::nullopt);
    // Nine is the default list, so the stored researcher role has not come back into play.
    EXPECT_EQ(ActionList::instance().list().size(), 9);
}
