#pragma once

#include "data/models/template_model.h"

#include <QList>
#include <QObject>

// The user's own templates while the interface is mounted. Loading and saving them belongs to
// the template store's flows; this holder keeps the list the catalogue maps against.
class TemplateProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<TemplateModel>& list() const { return m_list; }
    void setList(QList<TemplateModel> list);

    // The mounted holder, or nullptr.
    static TemplateProvider* find();

signals:
    void changed();

private:
    QList<TemplateModel> m_list;
};
