#pragma once

#include "kit/models/w_option_item.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class CollapsedTextField;
class ConfigSheetHorizontalOptions;
class ConfigSheetLayout;
class ConfigSheetStyle;
class QTextDocument;
class WScrollController;

// The options of a blog post: style, word count and an extra instruction, as texts. Generate
// closes the sheet with the map; a dismissed sheet answers nothing. It sends nothing itself.
class BlogConfigSheet : public QWidget {
    Q_OBJECT
public:
    using Options = nlohmann::ordered_json;
    static constexpr int kFocusScrollDelayMs = 620;
    static constexpr int kFocusScrollMs = 300;

    explicit BlogConfigSheet(QWidget* parent = nullptr);

    static QCoro::Task<std::optional<Options>> show(QWidget* context);

    static Options defaults();
    // The style cards in display order ("id", "icon", "iconColor", "title", "description").
    static QList<QVariantMap> styles();
    // The word counts in display order, described by their number of words.
    static QList<WOptionItem> wordCounts();

    const Options& data() const { return m_data; }
    ConfigSheetLayout* frame() const { return m_frame; }
    ConfigSheetStyle* styleGrid() const { return m_styles; }
    ConfigSheetHorizontalOptions* lengthRow() const { return m_lengths; }
    CollapsedTextField* instruction() const { return m_instruction; }
    QTextDocument* document() const { return m_document; }

    void chooseFormat(const QString& id);
    void chooseLength(const QString& id);
    // Generate: closes with the map.
    void submit();

private:
    Options m_data;
    QTextDocument* m_document = nullptr;
    WScrollController* m_scroll = nullptr;
    ConfigSheetLayout* m_frame = nullptr;
    ConfigSheetStyle* m_styles = nullptr;
    ConfigSheetHorizontalOptions* m_lengths = nullptr;
    CollapsedTextField* m_instruction = nullptr;
};
