#pragma once

#include "data/models/template_model.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <optional>

template <typename T> class WDiskStore;

// The user's own note templates, kept sorted by id (newest first) in the disk store "template"
// and on the server's "/zub_templates". The server is asked at most once per process while
// nothing is stored here; `clear` allows one more fetch.
class TemplateProvider : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    using QObject::QObject;

    // The "template" store, created on first use and kept.
    static WDiskStore<TemplateModel>& store();
    // The mounted holder, or nullptr (after printing "failed to find TemplateProvider").
    static TemplateProvider* find();
    // Descending by id; no id counts as 0.
    static void sortList(QList<TemplateModel>& list);

    const QList<TemplateModel>& list() const { return m_list; }
    bool fetched() const { return m_fetched; }
    // Replaces the list as given (no store, no server).
    void setList(QList<TemplateModel> list);

    // The stored templates; with none stored, the server's list once.
    QCoro::Task<void> init();
    // Creates the template on the server, then stores the server's answer.
    QCoro::Task<TemplateModel> add(TemplateModel template_);
    // `template_` is the changed template, `changes` the JSON keys that changed.
    QCoro::Task<TemplateModel> update(TemplateModel template_, Json changes);
    // `delete`: removes the template here, then on the server.
    QCoro::Task<void> deleteTemplate(TemplateModel template_);
    std::optional<TemplateModel> getById(std::optional<qint64> id) const;
    // The user's first template of the type; else the built-in entry of that id as a template
    // holding only its prompt; else none.
    std::optional<TemplateModel> getByType(const QString& type) const;
    // Empties the list and the store and allows one more fetch.
    QCoro::Task<void> clear();

signals:
    void changed();

private:
    QList<TemplateModel> m_list;
    bool m_fetched = false;
};
