#pragma once

#include "ui_kit/sheets/rename_sheet.h"

#include <QStringList>

#include <functional>

class TReorderableWrap;

// The sheet in which one hashtag is typed (at most 50 characters) or picked from the user's
// vocabulary for a notebook. Its confirm button works while the field holds text; the hashtag
// reaches the callback trimmed, with one "#" in front. It never closes itself.
class NewHashtagSheet : public TextEntrySheet {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 50;

    struct Params {
        QStringList options {};
        std::function<void(const QString&)> onSubmit {};
    };
    explicit NewHashtagSheet(Params params, QWidget* parent = nullptr);

    // The typed text as a hashtag: trimmed, "#" in front unless there; none when blank.
    static std::optional<QString> hashtagOf(const QString& text);
    // The option chips under the field.
    TReorderableWrap* optionChips() const { return m_options; }

protected:
    void handleSubmit(const QString& text) override;

private:
    NewHashtagSheet(Params params, TReorderableWrap* options, QWidget* parent);

    TReorderableWrap* m_options = nullptr;
    std::function<void(const QString&)> m_onSubmit;
};
