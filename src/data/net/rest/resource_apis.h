/*
 * Binds four resources to the shared REST base. Each class passes itself and its model type to
 * RestApis as template arguments and adds no state, only two static functions: one gives the path
 * of the resource, the other turns an answer map into the model. Neither is virtual, so the
 * compiler does not compare their signatures with the base as it would for an override.
 */
#pragma once

#include "data/models/folder_model.h"
#include "data/models/post_model.h"
#include "data/models/settings_model.h"
#include "data/models/template_model.h"
#include "kit/net/rest_apis.h"

// Resources that use only the standard operations.

class FolderApis : public RestApis<FolderApis, FolderModel> {
public:
    static QString endpoint() { return QStringLiteral("/zub_folder"); }
    static FolderModel fromJson(const Json& map) { return FolderModel::fromJson(map); }
};

class TemplateApis : public RestApis<TemplateApis, TemplateModel> {
public:
    static QString endpoint() { return QStringLiteral("/zub_templates"); }
    static TemplateModel fromJson(const Json& map) { return TemplateModel::fromJson(map); }
};

class SettingsApis : public RestApis<SettingsApis, SettingsModel> {
public:
    static QString endpoint() { return QStringLiteral("/zub_settings"); }
    static SettingsModel fromJson(const Json& map) { return SettingsModel::fromJson(map); }
};

// The user's publishing profile.
class PublishApis : public RestApis<PublishApis, PublishProfileModel> {
public:
    static QString endpoint() { return QStringLiteral("/zub_publish"); }
    static PublishProfileModel fromJson(const Json& map) { return PublishProfileModel::fromJson(map); }
};
