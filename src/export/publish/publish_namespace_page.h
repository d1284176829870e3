#pragma once

#include "kit/net/w_cancel_token.h"
#include "kit/theme/w_color.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

class PageLayout;
class QLabel;
class QLineEdit;
class WContainer;

// Where the user claims the slug of their publishing space. It closes with true once the profile
// was created; left otherwise, it closes without result.
class PublishNamespacePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSlugLength = 50;
    static constexpr int kMinSlugLength = 3;

    struct Look {
        WColor background; // the page background in light mode, the sheet colour in dark
        WColor explanation; // the text at 40 %
        WColor hint; // the text at 40 %
        WColor footer; // the text at 60 %
        bool operator==(const Look&) const = default;
    };
    static Look resolveLook();

    explicit PublishNamespacePage(QWidget* parent = nullptr);

    // The slug to send: the typed text without surrounding blanks. Fails with an "error" carrying
    // the translated reason when it is shorter than three characters or holds anything but ASCII
    // letters, digits and hyphens.
    static QString checkSlug(const QString& typed);
    // The fixed label before the input: the host of the profile link, "/p/" and a blank.
    static QString siteLabel();

    // Claims the typed slug under the loading overlay; a refusal is a toast and the page stays.
    QCoro::Task<void> submit();

    PageLayout* frame() const { return m_frame; }
    QLineEdit* field() const { return m_field; }
    QLabel* label() const { return m_label; }
    WContainer* button() const { return m_button; }
    QLabel* footer() const { return m_footer; }

private:
    void close(bool created);

    PageLayout* m_frame = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_label = nullptr;
    WContainer* m_button = nullptr;
    QLabel* m_footer = nullptr;
    bool m_submitting = false;
};
