/*
 * Replaces the held template list as a whole, then signals the change; lookup goes through WKeys.
 */
#include "notes/catalog/template_provider.h"

#include "kit/w_keys.h"

void TemplateProvider::setList(QList<TemplateModel> list)
{
    m_list = std::move(list);
    emit changed();
}

TemplateProvider* TemplateProvider::find()
{
    return WKeys::find<TemplateProvider>();
}
