#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_theme_context.h"
#include "shell/layout/mac_desktop_nav_header.h"
#include "shell/layout/page_scaffold.h"
#include "ui_kit/widgets/w_text.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PageLayoutBuilder;
class WNavigator;

// The frame of every page: a title bar with a back control, a title and trailing actions above
// the page's body. Shown as an in-window sub page it takes the compact desktop header; shown
// anywhere else, a standard title bar. It takes ownership of every view it is given.
// A sub page outside the main window's content area (over the whole window) keeps the content
// area's insets all the same, so its header controls stay clear of the window's edges.
class PageLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultToolbarHeight = 56;

    struct Params {
        // The theme's `background` when none.
        std::optional<WColor> backgroundColor {};
        std::optional<QString> title {};
        // A message key in place of `title`: translated each time the frame is built, so the title
        // follows the interface language.
        std::optional<QLatin1StringView> titleKey {};
        // A view in place of the title text.
        QWidget* titleView = nullptr;
        // Fixed to the page's bottom edge.
        QWidget* bottomSheet = nullptr;
        // Width of the leading area; 44 w when none.
        std::optional<double> prefixWidth {};
        // Width of the empty trailing area when there is no suffix; 44 w when none.
        std::optional<double> suffixWidth {};
        QWidget* suffix = nullptr;
        // A leading control in place of the back chevron.
        QWidget* prefix = nullptr;
        // Runs before the navigator pops (standard title bar only).
        std::function<void()> onBack {};
        double toolbarHeight = kDefaultToolbarHeight;
        // The page content (an empty box when none).
        QWidget* body = nullptr;
        // The theme's when none (standard title bar only).
        std::optional<WSystemUiOverlayStyle> systemOverlayStyle {};
        QWidget* floatingButton = nullptr;
        std::optional<bool> resizeToAvoidBottomInset {};
        std::optional<PageFloatingButtonLocation> floatingButtonLocation {};
        // Sub-page header: the body padded left and right as the title is, so the body's content
        // starts at the title's x at every window width. Under the standard title bar, whose title
        // is centred, the body keeps `standardBodyInset` at both sides.
        bool alignBodyWithTitle = false;
    };

    explicit PageLayout(Params params, QWidget* parent = nullptr);

    // Inside an in-window sub page (as the page last looked).
    bool isEmbedded() const { return m_embedded; }
    // Inside the main window's content area, which gives the insets (as the page last looked).
    bool isInContentArea() const { return m_inContentArea; }
    // Embedded: the scope's pop. Otherwise `onBack`, then the navigator's safe pop.
    void runBackAction();
    // The back arrow: `runBackAction` once the page's guard (WLeaveGuard), if any, agrees.
    void leaveByBack();

    PageLayoutBuilder* builder() const { return m_builder; }
    QWidget* body() const { return m_body; }
    // The parts of the frame last built; null where the frame has none.
    PageScaffold* scaffold() const { return m_scaffold; }
    QWidget* titleBar() const { return m_titleBar; }
    QWidget* leadingArea() const { return m_leading; }
    QWidget* titleArea() const { return m_titleArea; }
    QWidget* trailingArea() const { return m_trailing; }
    WText* titleText() const { return m_titleText; }
    MacDesktopNavHeader* header() const { return m_header; }
    QWidget* backControl() const { return m_backControl; }
    WSystemUiOverlayStyle overlayStyle() const;

    static double defaultSlotWidth(); // 44 w
    // Left and right of a body aligned with the title under the standard title bar: 20 w.
    static double standardBodyInset();

protected:
    bool event(QEvent* event) override;

private:
    std::optional<WColor> frameColor() const;
    // The title text in the language in force; empty without one.
    QString titleString() const;
    // The sub pages or the routes moved: the frame looks at the theme again, the page at its scope.
    void navigationChanged();
    void refreshScope();
    void followNavigator();
    void park();
    QWidget* buildFrame(const WColor& background, const WColor& scaffoldBackground, QWidget* child);
    QWidget* buildEmbedded(const WColor& background, QWidget* child);
    QWidget* buildStandard(const WColor& scaffoldBackground, QWidget* child);
    QWidget* buildLeading();
    QWidget* buildTitleArea();
    QWidget* buildTrailing();
    void clearParts();

    Params m_params;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_titleView;
    QPointer<QWidget> m_bottomSheet;
    QPointer<QWidget> m_suffix;
    QPointer<QWidget> m_prefix;
    QPointer<QWidget> m_floatingButton;
    QWidget* m_parking = nullptr;
    PageLayoutBuilder* m_builder = nullptr;
    bool m_embedded = false;
    bool m_inContentArea = false;
    QPointer<WNavigator> m_navigator;

    QPointer<PageScaffold> m_scaffold;
    QPointer<QWidget> m_titleBar;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_titleArea;
    QPointer<QWidget> m_trailing;
    QPointer<WText> m_titleText;
    QPointer<MacDesktopNavHeader> m_header;
    QPointer<QWidget> m_backControl;
};
