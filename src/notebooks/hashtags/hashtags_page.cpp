/*
 * Shows and edits the automatic-tagging switch and the list of hashtags. Each handler works out a
 * change from the current settings and passes it to one save routine, which either creates the
 * record and waits for the server, or updates the local record at once and sends it in the
 * background. The page redraws when the settings provider signals a change, so handlers don't
 * touch the widgets directly. Handlers suspend while a sheet or dialog is open, so they check that
 * the page still exists and read the tags again afterwards.
 */
#include "notebooks/hashtags/hashtags_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/net/rest/resource_apis.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "notebooks/hashtags/hashtag_card.h"
#include "shell/layout/page_layout.h"
#include "shell/startup/settings_provider.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/sheets/rename_sheet.h"
#include "ui_kit/tiles/t_reorderable_wrap.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>

#include <cmath>

#include <nlohmann/json.hpp>

#include <memory>

namespace {

using HashtagsJson = nlohmann::ordered_json;

// Layouts take whole pixels while the scaled sizes are fractions; halves round away from zero, so
// 10.5 becomes 11.
int hashtagsPagePx(double value)
{
    return int(std::lround(value));
}

// The record when it exists with an id; the page creates it otherwise.
std::optional<SettingsModel> hashtagsPageRecord()
{
    // Provider, settings and id must all be present. The result is a copy, so a caller can edit it
    // without changing what the provider holds until it hands the copy back.
    SettingsProvider* provider = SettingsProvider::find();
    if (!provider || !provider->settings() || !provider->settings()->id)
        return std::nullopt;
    return provider->settings();
}

HashtagsJson hashtagsPageTagsJson(const QStringList& tags)
{
    // Starting from an explicit array makes an empty tag list serialize as [] and not as null,
    // which matters after the last tag is deleted.
    HashtagsJson list = HashtagsJson::array();
    for (const QString& tag : tags)
        list.push_back(tag.toStdString());
    return list;
}

// The card of the switch: title and description beside it.
QWidget* hashtagsPageSwitchCard(TSwitch* toggle)
{
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(hashtagsPagePx(4_h));
    column->addWidget(
        new WText(wTr(Msg::pageHashtagsEnableAutomaticTagging), { .style = myTextTheme().mainbodyLargeMedium() }));
    WTextStyle description = myTextTheme().mainbodySmall;
    description.color = myColorTheme().text.withOpacity(0.4);
    column->addWidget(new WText(wTr(Msg::pageHashtagsEnableAutomaticTaggingDesc), { .style = description }));

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(hashtagsPagePx(12_w));
    // The stretch gives the texts all the spare width and leaves the switch at its own size.
    layout->addWidget(texts, 1);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return new HashTagCard(row);
}

} // namespace

const QStringList& HashtagsPage::defaultTags()
{
    static const QStringList tags { QStringLiteral("#Project"), QStringLiteral("#Task"), QStringLiteral("#Todo"),
        QStringLiteral("#Idea"), QStringLiteral("#Study") };
    return tags;
}

HashtagsPage::HashtagsPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HashtagsPage"));
    // The holder stays for the life of the page and only its content is exchanged, so the
    // surrounding page layout survives each rebuild.
    m_holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(m_holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_layout
        = new PageLayout({ .title = wTr(Msg::pageHashtagsAutoTagging), .body = m_holder, .alignBodyWithTitle = true });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_layout);
    if (SettingsProvider* provider = SettingsProvider::find())
        connect(provider, &SettingsProvider::changed, this, &HashtagsPage::rebuild);
    rebuild();
}

TSwitch* HashtagsPage::tagSwitch() const
{
    return m_switch;
}
TReorderableWrap* HashtagsPage::chips() const
{
    return m_chips;
}

QStringList HashtagsPage::currentTags()
{
    // Uses the same test as `hashtagsPageRecord`, so the defaults are shown exactly as long as a
    // save would still create the record.
    SettingsProvider* provider = SettingsProvider::find();
    if (provider && provider->settings() && provider->settings()->id)
        return provider->tags();
    return defaultTags();
}

bool HashtagsPage::tagEnabled()
{
    // A missing provider, record, data part or flag all count as off.
    SettingsProvider* provider = SettingsProvider::find();
    if (!provider || !provider->settings() || !provider->settings()->data)
        return false;
    return provider->settings()->data->tag_enabled.value_or(false);
}

void HashtagsPage::rebuild()
{
    replaceHashtagContent(m_holder, buildContent());
}

QWidget* HashtagsPage::buildContent()
{
    // The callbacks below hold a guarded pointer, because a widget can still deliver an event when
    // the page is already gone.
    QPointer<HashtagsPage> self(this);
    m_switch = new TSwitch({ .value = tagEnabled(), .onChanged = [self](bool) {
                                if (self)
                                    spawn(self->handleToggle(), QStringLiteral("HashtagsPage.toggle"));
                            } });
    m_switch->setObjectName(QStringLiteral("tagSwitch"));

    m_chips = new TReorderableWrap({});
    const QStringList tags = currentTags();
    // Each chip remembers its position and not its text, so with two equal tags only the tapped
    // one is removed. The positions match the list read here; a settings change builds new chips
    // with new positions.
    for (int i = 0; i < tags.size(); ++i) {
        m_chips->addItem(hashtagChip(tags.at(i),
                             [self, i] {
                                 if (self)
                                     spawn(self->handleDelete(i), QStringLiteral("HashtagsPage.delete"));
                             }),
            false);
    }
    // With 9 tags the "+" chip is still there, with 10 it is left out.
    if (tags.size() < kMaxHashtags) {
        m_chips->addItem(hashtagAddChip([self] {
            if (self)
                spawn(self->handleCreate(), QStringLiteral("HashtagsPage.create"));
        }),
            false);
    }

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, hashtagsPagePx(8_h), 0, hashtagsPagePx(20_h));
    column->setSpacing(hashtagsPagePx(12_h));
    column->addWidget(hashtagsPageSwitchCard(m_switch));
    column->addSpacing(hashtagsPagePx(12_h));
    auto* heading = new WText(wTr(Msg::pageHashtagsHashtags), { .style = myTextTheme().titleLargeHighlight() });
    heading->setObjectName(QStringLiteral("heading"));
    column->addWidget(heading);
    column->addWidget(new HashTagCard(m_chips));
    column->addWidget(hashtagsLimitHint());
    column->addStretch(1);
    return content;
}

QCoro::Task<void> HashtagsPage::handleToggle()
{
    const std::optional<SettingsModel> record = hashtagsPageRecord();
    if (!record) {
        // The first change of a user without a record carries the defaults along.
        // Named before awaiting: GCC 12 destroys an aggregate built inside a co_await twice.
        QCoro::Task<void> creating = save({ .tagEnabled = !tagEnabled(), .tags = defaultTags() });
        co_await creating;
        co_return;
    }
    // The new value is the opposite of the stored one, not the value the switch reports. Only the
    // flag is set, so the tags keep their stored value.
    QCoro::Task<void> updating = save({ .tagEnabled = !tagEnabled() });
    co_await updating;
}

QCoro::Task<void> HashtagsPage::handleCreate()
{
    QPointer<HashtagsPage> self(this);
    auto sheetRef = std::make_shared<QPointer<QWidget>>();
    // The sheet closes itself through the shared slot and returns the tag as the result of the
    // pop. The slot is needed because the callback is created before the sheet's pointer is known.
    auto* sheet = new TagSheet([sheetRef](const QString& tag) {
        if (*sheetRef)
            WNavigatorUtils::safePop(*sheetRef, QVariant(tag));
    });
    *sheetRef = sheet;
    const std::optional<QVariant> result = co_await WNavigatorUtils::showModalBottomSheet(this, sheet);
    // No result means the sheet was dismissed; a result of another type is ignored too.
    if (!self || !result || result->typeId() != QMetaType::QString)
        co_return;
    // Read after the wait, since the settings may have changed while the sheet was open. For the
    // same reason the limit is tested again, although a full list shows no "+" chip.
    QStringList tags = currentTags();
    if (tags.size() >= kMaxHashtags) {
        WLoadingUtils::showToast(hashtagsLimitText());
        co_return;
    }
    tags.append(result->toString());
    QCoro::Task<void> saving = self->save({ .tags = tags });
    co_await saving;
}

QCoro::Task<void> HashtagsPage::handleDelete(int index)
{
    QPointer<HashtagsPage> self(this);
    const bool confirmed = co_await confirmHashtagDeletion(this);
    if (!self || !confirmed)
        co_return;
    // The list may have become shorter while the question was open, so the position is checked
    // against the current tags before it is used.
    QStringList tags = currentTags();
    if (index < 0 || index >= tags.size())
        co_return;
    tags.removeAt(index);
    QCoro::Task<void> saving = self->save({ .tags = tags });
    co_await saving;
}

// Without a record this ends after the server has answered; with one it ends as soon as the
// request is launched, so a finished save does not mean that the server has the change.
QCoro::Task<void> HashtagsPage::save(Change change)
{
    QPointer<HashtagsPage> self(this);
    // Guarded because the provider may go away while the creation is awaited; it is tested again
    // before the new record is stored.
    QPointer<SettingsProvider> provider = SettingsProvider::find();
    if (!provider) {
        WLogger(QStringLiteral("HashtagsPage")).warning(QStringLiteral("failed to find SettingsProvider"));
        co_return;
    }
    std::optional<SettingsModel> record = hashtagsPageRecord();
    if (!record) {
        // Only the parts that were set are written. The first toggle sends both "tag_enabled" and
        // "tags", while adding a tag without a record sends "tags" alone.
        HashtagsJson data = HashtagsJson::object();
        if (change.tagEnabled)
            data["tag_enabled"] = *change.tagEnabled;
        if (change.tags)
            data["tags"] = hashtagsPageTagsJson(*change.tags);
        // The loading indicator has to be dismissed on both ways out, after success and in the
        // handler below.
        WLoadingUtils::showLoading(true);
        try {
            QCoro::Task<SettingsModel> creating = SettingsApis::create(HashtagsJson { { "data", std::move(data) } });
            SettingsModel created = co_await creating;
            WLoadingUtils::dismiss();
            if (provider)
                provider->setSettings(std::move(created));
        } catch (...) {
            WLoadingUtils::dismiss();
            WLoadingUtils::showError(WException::from(std::current_exception()).message);
            // The switch moved by itself: show the record as it still is.
            if (self)
                self->rebuild();
        }
        co_return;
    }

    if (record->data) {
        if (change.tagEnabled)
            record->data->tag_enabled = *change.tagEnabled;
        if (change.tags)
            record->data->tags = *change.tags;
    }
    // The provider gets the edited copy before anything is sent, so the page shows the change
    // without waiting for the network.
    provider->setSettings(record);
    // A newer update replaces the one under way. Nothing is lost by that, because the body carries
    // the whole data part: if a toggle is followed quickly by a new tag, the second request
    // contains both.
    if (m_saveToken)
        m_saveToken->cancel();
    const WCancelTokenPtr token = WCancelToken::create();
    m_saveToken = token;
    HashtagsJson body = {
        { "id", *record->id },
        { "data", record->data ? record->data->toJson() : HashtagsJson(nullptr) },
    };
    // The request runs on its own and may outlive the page, so it owns its body and token and
    // reaches the page only through `self`.
    spawn(
        [self, token, body = std::move(body)]() mutable -> QCoro::Task<void> {
            WRestCallOptions options;
            options.cancelToken = token;
            try {
                QCoro::Task<void> sending = SettingsApis::update(std::move(body), std::move(options));
                co_await sending;
            } catch (...) {
                // The local record keeps the change; the next load of the settings has the last word.
            }
            // Clears the token only if it is still this request's own. When a second save has
            // cancelled the first and stored its token, the first one ending must leave that newer
            // token in place, or the next save could not cancel the second.
            if (self && self->m_saveToken == token)
                self->m_saveToken.reset();
        },
        QStringLiteral("HashtagsPage.update"));
}
