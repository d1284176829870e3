#pragma once

#include "kit/models/w_option_item.h"

#include <QHash>
#include <QList>
#include <QString>

// The background videos a short video can be made over, in the order the options sheet shows
// them; the first one is the fallback of an unknown id.
class BrainrotData {
public:
    static const BrainrotData& instance();

    // The folder of the background pictures on the static file store.
    static constexpr const char* kIconFolder = "app/navopa/static/brainrot/";

    const QList<WOptionItem>& options() const { return m_options; }
    // None for an id outside the catalogue.
    const WOptionItem* getById(const QString& id) const;

private:
    BrainrotData();

    QList<WOptionItem> m_options;
    QHash<QString, qsizetype> m_idToItem;
};
