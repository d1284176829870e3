#include "kit/w_i18n.h"

#include "kit/w_logger.h"
#include "kit/w_message_format.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRegularExpression>

namespace {

// Longest chain of links followed; deeper links stay as written.
constexpr int kMaxLinkDepth = 8;

const QRegularExpression& linkPattern()
{
    // "@:key", "@.modifier:key", "@:(key)"
    static const QRegularExpression pattern(QStringLiteral(R"(@(?:\.([a-z]+))?:(?:([\w\-|.]+)|\(([\w\-|.]+)\)))"));
    return pattern;
}

QString applyModifier(const QString& modifier, const QString& text)
{
    if (modifier == QLatin1String("upper"))
        return text.toUpper();
    if (modifier == QLatin1String("lower"))
        return text.toLower();
    if (modifier == QLatin1String("capitalize") && !text.isEmpty())
        return text.left(1).toUpper() + text.mid(1);
    return text;
}

// The group of sentence marks `c` belongs to (0: none), across scripts: question, exclamation,
// full stop.
int i18nSentenceMark(QChar c)
{
    switch (c.unicode()) {
    case u'?':
    case u'\uFF1F':
    case u'\u061F':
        return 1;
    case u'!':
    case u'\uFF01':
        return 2;
    case u'.':
    case u'\u3002':
    case u'\uFF0E':
        return 3;
    default:
        return 0;
    }
}

bool i18nClosingQuote(QChar c)
{
    return QStringView(u"\u201D\u201C\u2019\u00BB\u00AB\u300D\u300F\"')").contains(c);
}

// `text` with its "{name}" placeholders filled. A value that ends a sentence itself ("Who is
// coming?") takes the place of the text's own mark right after it, closing quotes aside, so the
// mark does not show twice.
QString i18nFillNamed(const QString& text, const QMap<QString, QString>& args)
{
    if (args.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype close = text.at(i) == u'{' ? text.indexOf(u'}', i + 1) : -1;
        const auto found = close > i ? args.constFind(text.mid(i + 1, close - i - 1)) : args.constEnd();
        if (found == args.constEnd()) {
            out += text.at(i++);
            continue;
        }
        const QString& value = found.value();
        out += value;
        i = close + 1;
        const QStringView tail = QStringView(value).trimmed();
        const int mark = tail.isEmpty() ? 0 : i18nSentenceMark(tail.back());
        if (mark == 0)
            continue;
        qsizetype at = i;
        while (at < text.size() && i18nClosingQuote(text.at(at)))
            ++at;
        const qsizetype quotesEnd = at;
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        if (at < text.size() && i18nSentenceMark(text.at(at)) == mark) {
            out += QStringView(text).mid(i, quotesEnd - i);
            i = at + 1;
        }
    }
    return out;
}

} // namespace

WI18n& WI18n::instance()
{
    static WI18n* service = new WI18n();
    return *service;
}

void WI18n::configure(const QList<WLocale>& supportedLocales, const WLocale& fallbackLocale)
{
    m_supportedLocales = supportedLocales;
    m_fallbackLocale = fallbackLocale;
}

QCoro::Task<void> WI18n::setLocale(WLocale locale)
{
    if (m_locale && *m_locale == locale)
        co_return;
    const quint64 generation = ++m_generation;
    const QString path = QStringLiteral("assets/translations");
    WTranslationTable current = co_await m_loader.load(path, locale);
    WTranslationTable fallback = co_await m_loader.load(path, m_fallbackLocale);
    // The bare language backs its regional forms (zh for zh-HK, ja for ja-JP) over the fallback;
    // where both are read from the same file (en-US over en-US) the merge would change nothing.
    const WLocale language(locale.languageCode);
    if (locale.hasCountry()
        && WCustomAssetLoader::fileKey(language) != WCustomAssetLoader::fileKey(m_fallbackLocale)) {
        WCustomAssetLoader::mergeDeepInto(fallback, co_await m_loader.load(path, language));
    }
    // A later switch that started meanwhile wins.
    if (generation != m_generation)
        co_return;
    m_current = current;
    m_fallback = fallback;
    m_locale = locale;
    emit localeChanged();
    if (auto* app = QCoreApplication::instance()) {
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(app, &event);
    }
}

void WI18n::resetForTesting()
{
    ++m_generation;
    m_locale.reset();
    m_current = {};
    m_fallback = {};
    m_supportedLocales.clear();
    m_fallbackLocale = WLocale(QStringLiteral("en"), QStringLiteral("US"));
}

QString WI18n::lookup(const WTranslationTable& table, const QString& key)
{
    const auto entry = table.constFind(key);
    if (entry != table.constEnd())
        return entry->isString() ? entry->toString() : QString();
    if (!key.contains(QLatin1Char('.')))
        return {};
    const QStringList parts = key.split(QLatin1Char('.'));
    QJsonValue value = table.value(parts.first());
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (!value.isObject())
            return {};
        value = value.toObject().value(parts[i]);
    }
    return value.isString() ? value.toString() : QString();
}

QString WI18n::resolve(const QString& key, QStringList& resolving) const
{
    QString text = lookup(m_current, key);
    if (text.isEmpty())
        text = lookup(m_fallback, key);
    if (text.isEmpty())
        return key;
    resolving.append(key);
    text = expandLinks(text, resolving);
    resolving.removeLast();
    return text;
}

QString WI18n::expandLinks(const QString& text, QStringList& resolving) const
{
    if (!text.contains(QLatin1Char('@')))
        return text;
    QString result;
    qsizetype copied = 0;
    auto matches = linkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString linkedKey = match.hasCaptured(2) ? match.captured(2) : match.captured(3);
        // A link back into a key being resolved, or a chain too deep, stays as written.
        if (resolving.contains(linkedKey) || resolving.size() >= kMaxLinkDepth)
            continue;
        const QString linked = applyModifier(match.captured(1), resolve(linkedKey, resolving));
        if (linked.isEmpty())
            continue;
        result += QStringView(text).mid(copied, match.capturedStart(0) - copied);
        result += linked;
        copied = match.capturedEnd(0);
    }
    result += QStringView(text).mid(copied);
    return result;
}

QString WI18n::translate(const QString& key, const QMap<QString, QString>& namedArgs) const
{
    QStringList resolving;
    return i18nFillNamed(resolve(key, resolving), namedArgs);
}

QString WI18n::translateCount(const QString& key, qint64 count, const QMap<QString, QString>& namedArgs) const
{
    QStringList resolving;
    const QString text = resolve(key, resolving);
    // Only counted texts go through ICU, whose quoting rules would change a plain text's apostrophes.
    if (WMessageFormat::hasPlural(text)) {
        const WLocale locale = m_locale.value_or(m_fallbackLocale);
        if (std::optional<QString> formatted = WMessageFormat::format(text, locale, count, namedArgs))
            return *formatted;
        // A broken message still shows, with its plain placeholders filled.
        WLogger::dev(QStringLiteral("(i18n) not a valid counted message: ") + key);
    }
    QMap<QString, QString> args = namedArgs;
    args.insert(QStringLiteral("count"), QString::number(count));
    return i18nFillNamed(text, args);
}

QString wTr(QLatin1StringView key)
{
    return WI18n::instance().translate(QString(key));
}

QString wTr(QLatin1StringView key, const QMap<QString, QString>& namedArgs)
{
    return WI18n::instance().translate(QString(key), namedArgs);
}

QString wTrCount(QLatin1StringView key, qint64 count, const QMap<QString, QString>& namedArgs)
{
    return WI18n::instance().translateCount(QString(key), count, namedArgs);
}

QString trNamedX(QLatin1StringView key, const QString& x)
{
    return WI18n::instance().translate(QString(key), { { QStringLiteral("x"), x } });
}
