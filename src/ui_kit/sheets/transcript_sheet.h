#pragma once

#include "ui_kit/sheets/common_share_sheet.h"

#include <QList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QBoxLayout;

// What the export options step decided, in the order the callers read it.
struct TranscriptSheetResult {
    QString id;
    bool withTimestamp = false;
    bool withWatermark = true;
    bool withTitle = true;

    bool operator==(const TranscriptSheetResult&) const = default;
};

// The options step before a share or export: switches for timestamps and the title (each only
// when offered) and the watermark, and a "common.continue" button. Titled with the choice.
class TranscriptSheet : public QWidget {
    Q_OBJECT
public:
    TranscriptSheet(CommonShareItem item, bool showTitle, bool showTimestamp,
        std::function<void(const TranscriptSheetResult&)> onResult = {}, QWidget* parent = nullptr);

    // As a modal bottom sheet: the options after "common.continue", none when dismissed.
    static QCoro::Task<std::optional<TranscriptSheetResult>> show(
        QWidget* context, CommonShareItem item, bool showTitle, bool showTimestamp);

    // The option rows, top to bottom, with their message keys; a tap flips the option.
    const QList<QWidget*>& rows() const { return m_rows; }
    const QStringList& rowKeys() const { return m_keys; }
    QWidget* continueButton() const { return m_continue; }
    const TranscriptSheetResult& current() const { return m_result; }

private:
    void addRow(QLatin1StringView key, bool TranscriptSheetResult::*value, QBoxLayout* layout);
    void flip(int index);
    void placeCheck(int index);

    TranscriptSheetResult m_result;
    std::function<void(const TranscriptSheetResult&)> m_onResult;
    QList<QWidget*> m_rows;
    QStringList m_keys;
    QList<bool TranscriptSheetResult::*> m_values;
    QList<QWidget*> m_checks;
    QWidget* m_continue = nullptr;
};
