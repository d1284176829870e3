/*
 * Keeps a list of templates in memory in step with a disk store and a server. Loading reads the
 * disk first and turns to the server only when that gives nothing. Adding waits for the server
 * before it touches the list, while updating and deleting change list and disk first and leave the
 * server call running on its own. The coroutines hold a QPointer to the provider and test it
 * before they use members after a suspension, because the provider may be destroyed meanwhile.
 */
#include "notes/store/template_provider.h"

#include "data/net/rest/resource_apis.h"
#include "kit/async/spawn.h"
#include "kit/store/w_disk_store.h"
#include "kit/w_keys.h"
#include "kit/w_map_utils.h"
#include "notes/catalog/template_list.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// Id 42 gives "42"; templates without an id share the one key "null".
QString templateStoreKey(const TemplateModel& template_)
{
    return template_.id ? QString::number(*template_.id) : QStringLiteral("null");
}

} // namespace

WDiskStore<TemplateModel>& TemplateProvider::store()
{
    // Static, so provider instances share one store object and it outlives each of them.
    static WDiskStore<TemplateModel> templates(
        QStringLiteral("template"), [](const TemplateModel& template_) { return template_.toJson(); },
        [](const Json& json) { return TemplateModel::fromJson(json); }, &templateStoreKey);
    return templates;
}

TemplateProvider* TemplateProvider::find()
{
    return WKeys::find<TemplateProvider>();
}

void TemplateProvider::sortList(QList<TemplateModel>& list)
{
    // Ids 3, none, 7 become 7, 3, none. The sort is stable, so entries with equal ids keep their
    // order.
    std::stable_sort(list.begin(), list.end(),
        [](const TemplateModel& a, const TemplateModel& b) { return a.id.value_or(0) > b.id.value_or(0); });
}

void TemplateProvider::setList(QList<TemplateModel> list)
{
    m_list = std::move(list);
    emit changed();
}

QCoro::Task<void> TemplateProvider::init()
{
    QPointer<TemplateProvider> self(this);
    const std::vector<TemplateModel> records = co_await store().getAll();
    if (!self)
        co_return;
    QList<TemplateModel> list(records.begin(), records.end());
    sortList(list);
    m_list = std::move(list);
    if (m_list.isEmpty() && !m_fetched) {
        QList<TemplateModel> answer = co_await TemplateApis::getList();
        if (!self)
            co_return;
        // Set only after the server has answered: a fetch that throws leaves it false and the next
        // init may ask again, while an empty answer counts as fetched.
        m_fetched = true;
        if (!answer.isEmpty()) {
            sortList(answer);
            // Copied, not moved, because the answer is read again for the disk store.
            m_list = answer;
            co_await store().setList(std::vector<TemplateModel>(answer.begin(), answer.end()));
            if (!self)
                co_return;
        }
    }
    emit changed();
}

QCoro::Task<TemplateModel> TemplateProvider::add(TemplateModel template_)
{
    QPointer<TemplateProvider> self(this);
    // When creation throws, nothing below runs and list and disk stay as they were.
    const TemplateModel created = co_await TemplateApis::create(WMapUtils::clearNull(template_.toJson()));
    // The template exists on the server by now, so it is returned even though there is no longer a
    // list to put it in.
    if (!self)
        co_return created;
    m_list.append(created);
    sortList(m_list);
    co_await store().setItem(created);
    if (self)
        emit changed();
    co_return created;
}

QCoro::Task<TemplateModel> TemplateProvider::update(TemplateModel template_, Json changes)
{
    QPointer<TemplateProvider> self(this);
    // A string key on a JSON array or number would throw, so input that is not an object becomes
    // an empty one and only the id is sent.
    if (!changes.is_object())
        changes = Json::object();
    // Overwrites an id the caller may have put into the changes, so the request names the template
    // passed in.
    changes["id"] = template_.id ? Json(*template_.id) : Json(nullptr);
    for (TemplateModel& listed : m_list) {
        if (listed.id == template_.id)
            listed = template_;
    }
    sortList(m_list);
    co_await store().setItem(template_);
    // A failed server update reaches the app's unhandled-error report; the local change stays.
    spawn(TemplateApis::update(std::move(changes)), QStringLiteral("TemplateProvider.update"));
    if (self)
        emit changed();
    co_return template_;
}

QCoro::Task<void> TemplateProvider::deleteTemplate(TemplateModel template_)
{
    QPointer<TemplateProvider> self(this);
    m_list.erase(std::remove_if(m_list.begin(), m_list.end(),
                     [&](const TemplateModel& listed) { return listed.id == template_.id; }),
        m_list.end());
    co_await store().remove(template_);
    // Not awaited: the method ends after the disk removal, and a failure on the server does not
    // bring the entry back.
    spawn(TemplateApis::remove(template_.toJson()), QStringLiteral("TemplateProvider.delete"));
    if (self)
        emit changed();
}

std::optional<TemplateModel> TemplateProvider::getById(std::optional<qint64> id) const
{
    for (const TemplateModel& template_ : m_list) {
        // Two empty optionals compare equal, so asking for no id finds the first template without
        // one.
        if (template_.id == id)
            return template_;
    }
    return std::nullopt;
}

std::optional<TemplateModel> TemplateProvider::getByType(const QString& type) const
{
    for (const TemplateModel& template_ : m_list) {
        if (template_.type == type)
            return template_;
    }
    // Reached only when the user has no template of this type; here the text is compared with the
    // built-in entry's id.
    for (const ActionItem& item : TemplateList::instance().list()) {
        if (item.id == type) {
            TemplateModel builtIn;
            builtIn.content = item.prompt;
            return builtIn;
        }
    }
    return std::nullopt;
}

QCoro::Task<void> TemplateProvider::clear()
{
    QPointer<TemplateProvider> self(this);
    // List and flag are reset before the suspension, so code running meanwhile already sees an
    // empty list; the signal follows once the disk is cleared.
    m_list.clear();
    m_fetched = false;
    co_await store().clear();
    if (self)
        emit changed();
}
