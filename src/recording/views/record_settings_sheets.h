#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class WSettingsItem;

// The settings of one recording as a map with the source payload's keys; the sheets edit a copy
// and report once through `onResult`: the copy on submit, none when left without saving.
class RecordSettingsSheetBase : public QWidget {
    Q_OBJECT
public:
    using OnResult = std::function<void(std::optional<QVariantMap>)>;

    static inline const QString kDismissThrottleKey = QStringLiteral("recordSettings.dismiss");

    const QVariantMap& formData() const { return m_formData; }
    // The working copy differs from the given map (same entries, equal values for the given keys).
    bool isChanged() const;
    // Equal maps as the sheets and their callers count them: the same number of entries and equal
    // values for every key of `given`.
    static bool isSameMap(const QVariantMap& given, const QVariantMap& other);
    // Pushes the sheet on `context`'s navigator; a tap beside it runs handleDismiss.
    void open(QWidget* context);

    void handleTap(const QString& key);
    void handleSubmit();
    // A tap beside the sheet: at most once a second.
    void handleDismiss();

    QList<WSettingsItem*> rows() const;
    WSettingsItem* row(const QString& key) const;
    QWidget* continueButton() const { return m_continue; }
    // The display name of a language id ("(US)" removed), empty when unknown.
    static QString languageName(const std::optional<QString>& id);

protected:
    RecordSettingsSheetBase(bool noteLive, bool isStarted, bool isLive, QVariantMap map, OnResult onResult,
        QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> tapTask(QString key);
    QCoro::Task<void> dismissTask();
    void rebuild();
    void finish(std::optional<QVariantMap> result);
    QWidget* buildRows();
    bool isOn(const QString& key) const { return m_formData.value(key).toBool(); }

    bool m_noteLive;
    bool m_isStarted;
    bool m_isLive;
    QVariantMap m_given;
    QVariantMap m_formData;
    OnResult m_onResult;
    bool m_reported = false;
    QWidget* m_body = nullptr;
    QWidget* m_continue = nullptr;
};

// Settings of a recording with live transcription.
class RecordSettingsSheet : public RecordSettingsSheetBase {
    Q_OBJECT
public:
    RecordSettingsSheet(bool isStarted, bool isLive, QVariantMap map, OnResult onResult, QWidget* parent = nullptr);
};

// Settings of a recording without live transcription; remembers the picked translation language.
class NoteLiveRecordSettingsSheet : public RecordSettingsSheetBase {
    Q_OBJECT
public:
    NoteLiveRecordSettingsSheet(QVariantMap map, OnResult onResult, bool isStarted, QWidget* parent = nullptr);
};
