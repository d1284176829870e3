/*
 * Checks how the theme in force is decided, from the platform's brightness up to the colours a
 * view reads. WSystemAppearance settles on light or dark from its sources, and WThemeModeSwitcher
 * either follows it or imposes an explicit mode, which it can keep in a store. Free functions such
 * as isLightMode and myColorTheme find the mounted switcher by themselves, so a test only has to
 * keep one alive. The appearance is declared before the switcher that points to it and is
 * therefore destroyed after it.
 */
#include "theme_fixture.h"

#include "kit/theme/w_theme_context.h"
#include "kit/w_exception.h"

#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QWidget>

#include <memory>

TEST_F(ThemeTest, DarkModeSurvivesARestart)
{
    // Shared, so the saved text outlives the first switcher and can be read by both the test and
    // the second one.
    auto store = std::make_shared<MemoryThemeModeStore>();
    WSystemAppearance appearance(false);
    {
        WThemeModeSwitcher first(WThemeMode::system, store, &appearance);
        EXPECT_EQ(getThemeId(), QStringLiteral("system"));
        setThemeById(QStringLiteral("dark"));
        EXPECT_EQ(store->values.value(WThemeModeSwitcher::kStorageKey), QStringLiteral("dark"));
    }
    EXPECT_EQ(WThemeModeSwitcher::find(), nullptr) << "unmounted with the switcher";

    // The next start passes the initial mode "system" again; the stored choice wins.
    WThemeModeSwitcher second(WThemeMode::system, store, &appearance);
    EXPECT_EQ(second.mode(), WThemeMode::dark);
    EXPECT_EQ(getThemeId(), QStringLiteral("dark"));
    EXPECT_FALSE(isLightMode());
}

TEST_F(ThemeTest, UnknownIdsSelectSystem)
{
    auto store = std::make_shared<MemoryThemeModeStore>();
    store->values.insert(WThemeModeSwitcher::kStorageKey, QStringLiteral("sepia"));
    WSystemAppearance appearance(false);
    WThemeModeSwitcher switcher(WThemeMode::light, store, &appearance);
    // The initial mode light is not used as a fallback: it gives way to any stored text, even one
    // that cannot be matched to a mode.
    EXPECT_EQ(switcher.mode(), WThemeMode::system) << "an unknown stored text reads as system";

    setThemeById(QStringLiteral("light"));
    EXPECT_EQ(getThemeId(), QStringLiteral("light"));
    setThemeById(QStringLiteral("auto"));
    EXPECT_EQ(getThemeId(), QStringLiteral("system"));
    // What is saved is the id of the mode selected, system, and not the unknown text auto that was
    // passed in.
    EXPECT_EQ(store->values.value(WThemeModeSwitcher::kStorageKey), QStringLiteral("system"));
}

TEST_F(ThemeTest, DisplayNamesAreTranslatedKeys)
{
    // The names are looked up as translations, so the English texts have to be loaded before the
    // first one is read.
    useEnglishTexts();
    WSystemAppearance appearance(false);
    WThemeModeSwitcher switcher(WThemeMode::light, nullptr, &appearance);
    EXPECT_EQ(getThemeDisplayName(), QStringLiteral("Light"));
    switcher.setMode(WThemeMode::dark);
    EXPECT_EQ(getThemeDisplayName(), QStringLiteral("Dark"));
    switcher.setMode(WThemeMode::system);
    EXPECT_EQ(getThemeDisplayName(), QStringLiteral("System"));
}

// Reading or changing the mode needs a mounted switcher and throws without one, while the question
// of light or dark falls back to light. The overlay style is the opposite of the theme: dark on a
// light theme here, light on a dark one in the next test.
TEST_F(ThemeTest, ModeCallsFailWithoutASwitcherButIsLightModeDoesNot)
{
    EXPECT_THROW(getThemeId(), WException);
    EXPECT_THROW(getThemeDisplayName(), WException);
    EXPECT_THROW(setThemeById(QStringLiteral("dark")), WException);
    EXPECT_TRUE(isLightMode()) << "before the navigator exists";
    EXPECT_EQ(themeSystemUiOverlayStyle(), WSystemUiOverlayStyle::dark);
}

TEST_F(ThemeTest, IsLightModeFollowsModeAndSystemAppearance)
{
    AppTheme::instance().init(true);
    WSystemAppearance appearance(false);
    // Set before the switcher exists, so system mode has to pick up the current brightness at once
    // and not wait for a change signal.
    appearance.setPaletteBrightness(WBrightness::dark);
    auto owned = std::make_unique<WThemeModeSwitcher>(WThemeMode::system, nullptr, &appearance);
    WThemeModeSwitcher& switcher = *owned;

    EXPECT_FALSE(isLightMode());
    EXPECT_EQ(myColorTheme().text.value(), 0xFFFFFFFFu);
    EXPECT_EQ(myTheme().colorTheme().background.value(), 0xFF000000u);
    EXPECT_EQ(themeSystemUiOverlayStyle(), WSystemUiOverlayStyle::light);
    EXPECT_EQ(theming(1, 2), 2);
    // Comparing addresses shows that these accessors hand out the dark theme's own objects and not
    // equal copies.
    EXPECT_EQ(&myShadow(), &AppTheme::instance().darkTheme()->shadow());
    EXPECT_EQ(&myRadius(), &AppTheme::instance().darkTheme()->radius());
    EXPECT_EQ(&myGradient(), &AppTheme::instance().darkTheme()->gradient());
    EXPECT_EQ(&myTextTheme(), &AppTheme::instance().darkTheme()->textTheme());

    switcher.setMode(WThemeMode::light);
    EXPECT_TRUE(isLightMode());
    EXPECT_EQ(myColorTheme().text.value(), 0xFF000000u);
    switcher.setMode(WThemeMode::dark);
    appearance.setPaletteBrightness(WBrightness::light);
    EXPECT_FALSE(isLightMode()) << "an explicit mode ignores the system";

    // Without the navigator (built below a mounted switcher) the answer is light, whatever the mode.
    owned.reset();
    EXPECT_TRUE(isLightMode());
    EXPECT_EQ(myColorTheme().text.value(), 0xFF000000u);
}

// changed fires when the mode changes or, in system mode, when the system does; modeChanged fires
// for the mode alone. Going to system raises both to 1, and the palette change after it raises
// just changed to 2.
TEST_F(ThemeTest, SwitcherSignalsWhenTheAppearanceInForceMayChange)
{
    WSystemAppearance appearance(false);
    WThemeModeSwitcher switcher(WThemeMode::light, nullptr, &appearance);
    QSignalSpy changed(&switcher, &WThemeModeSwitcher::changed);
    QSignalSpy modeChanged(&switcher, &WThemeModeSwitcher::modeChanged);

    appearance.setPaletteBrightness(WBrightness::dark);
    EXPECT_EQ(changed.count(), 0) << "the system does not matter in light mode";
    switcher.setMode(WThemeMode::light);
    EXPECT_EQ(changed.count(), 0) << "same mode: nothing to rebuild";
    switcher.setMode(WThemeMode::system);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(modeChanged.count(), 1);
    appearance.setPaletteBrightness(WBrightness::light);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(modeChanged.count(), 1);
}

// Switchers can nest: the newest one is found first, and destroying it brings the one below back
// instead of leaving none mounted.
TEST_F(ThemeTest, LatestSwitcherIsTheMountedOne)
{
    WSystemAppearance appearance(false);
    auto outer = std::make_unique<WThemeModeSwitcher>(WThemeMode::light, nullptr, &appearance);
    {
        WThemeModeSwitcher inner(WThemeMode::dark, nullptr, &appearance);
        EXPECT_EQ(WThemeModeSwitcher::find(), &inner);
    }
    EXPECT_EQ(WThemeModeSwitcher::find(), outer.get());
    outer.reset();
    EXPECT_EQ(WThemeModeSwitcher::find(), nullptr);
}

TEST(WSystemAppearanceTest, OverrideBeatsPortalBeatsPalette)
{
    WSystemAppearance appearance(false);
    QSignalSpy spy(&appearance, &WSystemAppearance::brightnessChanged);
    EXPECT_EQ(appearance.brightness(), WBrightness::light);

    appearance.setPaletteBrightness(WBrightness::dark);
    EXPECT_TRUE(appearance.isDark());
    appearance.setPortalColorScheme(2u); // prefers light
    EXPECT_FALSE(appearance.isDark());
    appearance.setPortalColorScheme(0u); // no preference: the palette decides
    EXPECT_TRUE(appearance.isDark());
    appearance.setPortalColorScheme(1u);
    appearance.setOverride(WBrightness::light);
    EXPECT_FALSE(appearance.isDark());
    appearance.setOverride(std::nullopt);
    EXPECT_TRUE(appearance.isDark());
    // Seven setter calls but five signals: a signal is sent when the resulting brightness changes,
    // not for each call. Portal value 1 arrives while the palette already makes it dark, so it
    // adds none, and the first count comes from the palette turning dark.
    EXPECT_EQ(spy.count(), 5);

    // Case and surrounding white space are ignored, so a value ending in a newline still parses;
    // other words give no override.
    EXPECT_EQ(WSystemAppearance::parseOverride(" Dark\n"), WBrightness::dark);
    EXPECT_EQ(WSystemAppearance::parseOverride("light"), WBrightness::light);
    EXPECT_EQ(WSystemAppearance::parseOverride("dim"), std::nullopt);
    EXPECT_EQ(WSystemAppearance::parseOverride(""), std::nullopt);
}

// The variable is read during construction and kept per object. Both objects are therefore built
// first and the environment is restored before the checks, which still see one dark and one light.
TEST(WSystemAppearanceTest, EnvironmentForcesThePlatformWatcher)
{
    const QByteArray saved = qgetenv("OSTREL_APPEARANCE");
    qputenv("OSTREL_APPEARANCE", "dark");
    WSystemAppearance forcedDark(true);
    qputenv("OSTREL_APPEARANCE", "light");
    WSystemAppearance forcedLight(true);
    // A null array means the variable was not set before, so it is removed again and not left
    // behind with an empty value.
    if (saved.isNull())
        qunsetenv("OSTREL_APPEARANCE");
    else
        qputenv("OSTREL_APPEARANCE", saved);

    EXPECT_TRUE(forcedDark.isDark());
    EXPECT_FALSE(forcedLight.isDark());
    forcedDark.setPortalColorScheme(2u);
    forcedDark.setPaletteBrightness(WBrightness::light);
    EXPECT_TRUE(forcedDark.isDark()) << "the override wins over every platform source";
}

TEST(WidgetOpacityTest, DrawsTheViewAtTheOpacity)
{
    QWidget view;
    EXPECT_EQ(wWithOpacity(&view, 0.4), &view);
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
    // The cast gives null when there is no effect or one of another type, so the test stops here
    // before the pointer is used.
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);
    EXPECT_EQ(wWithOpacity(static_cast<QWidget*>(nullptr), 0.4), nullptr);
}
